// The web page's lab notebook: every run the simulator makes, reported to
// the page with the configuration it used and the performance it printed,
// and the factors' levels, so that the page shows the program's own table.
//
// The model's units are compiled for the page with their ObserveRun and
// IsOneOf renamed (see CMakeLists.txt); the dialogue calls the versions
// below, which pass the call on unchanged and tell the page about it.

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "factors.h"
#include "format.h"
#include "run.h"

// The model's own definitions, under the names they are compiled with.
double ObserveRunModel(const Configuration& configuration);
bool IsOneOfModel(double value, const double (&levels)[3]);

namespace {

const double (*const kLevels[4])[3] = {&A, &B, &C, &D};

// Hands the page the levels: a line per factor, A to D, each its three
// levels in table order, separated by commas.
EM_JS(void, ReportLevelsToPage, (const char* levels), {
  Module["onLevels"](UTF8ToString(levels));
});

// Hands one run to the page: its numbers in the notebook, its
// configuration as the position of each factor's level (A's times 27,
// plus B's times 9, C's times 3 and D's), and the performance as printed.
EM_JS(void, ReportRunToPage,
      (int experiment, int replicate, int configuration, const char* shown), {
  Module["onRun"](experiment, replicate, configuration, UTF8ToString(shown));
});

// The levels are told before the program starts.
struct LevelsReporter {
  LevelsReporter() {
    std::string text;
    for (const auto* levels : kLevels) {
      for (int i = 0; i < 3; ++i) {
        char level[32];
        // Adding zero writes a level of -0 as 0.
        std::snprintf(level, sizeof level, i ? ",%g" : "%g", (*levels)[i] + 0.0);
        text += level;
      }
      text += '\n';
    }
    ReportLevelsToPage(text.c_str());
  }
} levels_reporter;

// Numbering of the runs: an experiment is one configuration entered, a
// replicate one run of it.
int experiment = 0;
int replicate = 0;
// Whether a level has been checked since the last run, that is, whether
// the next run starts a new experiment.
bool levelsAsked = true;

// The position of value among levels; every level that reaches a run has
// passed the level check, so it is one of them.
int PositionOf(double value, const double (&levels)[3]) {
  for (int i = 0; i < 3; ++i) {
    if (value == levels[i]) return i;
  }
  return 0;
}

}  // namespace

bool IsOneOf(double value, const double (&levels)[3]) {
  levelsAsked = true;
  return IsOneOfModel(value, levels);
}

double ObserveRun(const Configuration& configuration) {
  const double performance = ObserveRunModel(configuration);
  if (levelsAsked) {
    ++experiment;
    replicate = 0;
    levelsAsked = false;
  }
  ++replicate;
  int position = 0;
  for (int factor = 0; factor < 4; ++factor) {
    position = position * 3 + PositionOf(configuration[factor], *kLevels[factor]);
  }
  char shown[kPerformanceSize];
  FormatPerformance(performance, shown);
  ReportRunToPage(experiment, replicate, position, shown);
  return performance;
}
