// A configuration's position among the 81, as the page and the grading
// number them: A's level times 27, plus B's times 9, C's times 3 and D's,
// each level counted from 0 in the order of its factor's table. The page's
// units turn a position back into levels with positionLevels (levels.js).

#ifndef DOE_SIM_POSITION_H_
#define DOE_SIM_POSITION_H_

#include "factors.h"
#include "run.h"

// The position of configuration, every value of which is one of its
// factor's levels (one that is not counts as the factor's third level).
inline int PositionOf(const Configuration& configuration) {
  int position = 0;
  for (int factor = 0; factor < kFactorCount; ++factor) {
    int level = 0;
    while (level < 2 && FactorLevels(factor)[level] != configuration[factor]) ++level;
    position = position * 3 + level;
  }
  return position;
}

// The configuration at position, from 0 to 80.
inline Configuration ConfigurationAt(int position) {
  Configuration configuration{};
  for (int factor = kFactorCount - 1; factor >= 0; --factor) {
    configuration[factor] = FactorLevels(factor)[position % 3];
    position /= 3;
  }
  return configuration;
}

#endif  // DOE_SIM_POSITION_H_
