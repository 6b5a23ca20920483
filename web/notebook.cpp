// The web page's lab notebook: every run the simulator makes, reported to
// the page with the configuration it used and the performance it printed.
//
// The model's units are compiled for the page with their ObserveRun and
// IsOneOf renamed (see CMakeLists.txt); the dialogue calls the versions
// below, which pass the call on unchanged and tell the page about it.

#include <emscripten.h>

#include <cstdio>

#include "factors.h"
#include "format.h"
#include "run.h"

// The model's own definitions, under the names they are compiled with.
double ObserveRunModel(const Configuration& configuration);
bool IsOneOfModel(double value, const double (&levels)[3]);

namespace {

// Hands one row of the notebook to the page, as the line of CSV it is
// saved as: experiment, replicate, A, B, C and D, performance.
EM_JS(void, ReportRunToPage, (const char* row), {
  Module["onRun"](UTF8ToString(row));
});

// Numbering of the runs: an experiment is one configuration entered, a
// replicate one run of it.
int experiment = 0;
int replicate = 0;
// Whether a level has been checked since the last run, that is, whether
// the next run starts a new experiment.
bool levelsAsked = true;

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
  char shown[kPerformanceSize];
  FormatPerformance(performance, shown);
  // Adding zero turns a level entered as -0 into the level 0.
  char row[160];
  std::snprintf(row, sizeof row, "%d,%d,%g,%g,%g,%g,%s", experiment, replicate,
                configuration[0] + 0.0, configuration[1] + 0.0,
                configuration[2] + 0.0, configuration[3] + 0.0, shown);
  ReportRunToPage(row);
  return performance;
}
