/*
 * Checks that IsOneOf admits a value exactly when it equals one of the given factor's three
 * levels. Each case names a factor by letter, Levels turns the letter into its array, and the
 * answer is compared with the expected one.
 */
#include "factors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LevelCase {
  char factor;
  double value;
  bool admitted;
};

// Returns a reference to the array, not a pointer, so the length 3 stays in the type. Any letter
// other than A, B or C gives D.
const double (&Levels(char factor))[3] {
  switch (factor) {
    case 'A': return A;
    case 'B': return B;
    case 'C': return C;
    default: return D;
  }
}

TEST(IsOneOfTest, AdmitsExactlyEachFactorsOwnLevels) {
  // std::nextafter gives the neighbouring double, the closest miss there can be, so any tolerance
  // in the comparison would fail here.
  const LevelCase cases[] = {
      // Every level, for its own factor.
      {'A', 20, true}, {'A', 30, true}, {'A', 40, true},
      {'B', -10, true}, {'B', -5, true}, {'B', 0, true},
      {'C', 16, true}, {'C', 37, true}, {'C', 95, true},
      {'D', 0, true}, {'D', -3, true}, {'D', -7, true},
      // Another factor's level only.
      {'A', -5, false}, {'B', 30, false}, {'C', -7, false}, {'D', 95, false},
      {'A', 16, false}, {'B', -3, false}, {'C', 40, false}, {'D', -10, false},
      // Near misses: equality is exact.
      {'A', 20.001, false}, {'A', 19.999, false},
      {'A', std::nextafter(30.0, 0.0), false},
      {'C', std::nextafter(95.0, 100.0), false},
      // Negative zero is zero.
      {'B', -0.0, true}, {'D', -0.0, true}, {'A', -0.0, false},
      // Values no reply can be a level.
      {'A', std::numeric_limits<double>::min(), false},
      {'B', std::numeric_limits<double>::min(), false},
      {'D', std::numeric_limits<double>::quiet_NaN(), false},
      {'A', std::numeric_limits<double>::infinity(), false},
  };
  for (const LevelCase& c : cases) {
    EXPECT_EQ(IsOneOf(c.value, Levels(c.factor)), c.admitted)
        << "factor " << c.factor << ", value " << c.value;
  }
}

}  // namespace
