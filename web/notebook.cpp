// The web page's seam with the program: every run the simulator makes,
// reported to the page with the configuration it used and the performance
// it printed; the factors' levels, so that the page shows the program's
// own table; and, before each read of a reply, what the reply is for, so
// that the page knows where the program stands without reading its output.
//
// The model's and the reader's functions are compiled for the page under
// other names (see CMakeLists.txt); the dialogue calls the versions below,
// which pass each call on unchanged and tell the page about it.

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "factors.h"
#include "format.h"
#include "position.h"
#include "reply.h"
#include "run.h"

// The model's own definitions, under the names they are compiled with.
double ObserveRunModel(const Configuration& configuration);
bool IsOneOfModel(double value, const double (&levels)[3]);

// The dialogue's reads, under the names it calls them by here.
bool ReadLevelForPage(std::FILE* in, double& level);
bool ReadWholeNumberForPage(std::FILE* in, std::int32_t& reply);

namespace {

const double (*const kLevels[4])[3] = {&A, &B, &C, &D};

// Hands the page the levels: a line per factor, A to D, each its three
// levels in table order, separated by commas.
EM_JS(void, ReportLevelsToPage, (const char* levels), {
  Module["onLevels"](UTF8ToString(levels));
});

// Hands one run to the page: its numbers in the notebook, its
// configuration's position (position.h), and the performance as printed.
EM_JS(void, ReportRunToPage,
      (int experiment, int replicate, int configuration, const char* shown), {
  Module["onRun"](experiment, replicate, configuration, UTF8ToString(shown));
});

// What the next read is for: 0 to 3 the level of factor A to D, 4 the
// repeat question, 5 the another-experiment question.
enum Asked { kRepeat = 4, kAnother = 5 };
EM_JS(void, ReportAskedToPage, (int asked), {
  Module["onAsk"](asked);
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

// Where the dialogue stands, followed from what it asks of the model and
// of the reader: the factor whose level the next level read is for (a
// factor is asked until a level of its own is checked, then the next one,
// A after D), and the question the next 0-or-1 read answers (the repeat
// question after a run, the another-experiment question after a 0 to it,
// the same question after any other reply).
int levelFor = 0;
int question = kRepeat;

}  // namespace

bool IsOneOf(double value, const double (&levels)[3]) {
  levelsAsked = true;
  const bool valid = IsOneOfModel(value, levels);
  for (int factor = 0; factor < 4; ++factor) {
    if (&levels == kLevels[factor]) levelFor = valid ? (factor + 1) % 4 : factor;
  }
  return valid;
}

double ObserveRun(const Configuration& configuration) {
  const double performance = ObserveRunModel(configuration);
  if (levelsAsked) {
    ++experiment;
    replicate = 0;
    levelsAsked = false;
  }
  ++replicate;
  question = kRepeat;
  char shown[kPerformanceSize];
  FormatPerformance(performance, shown);
  ReportRunToPage(experiment, replicate, PositionOf(configuration), shown);
  return performance;
}

bool ReadLevelForPage(std::FILE* in, double& level) {
  ReportAskedToPage(levelFor);
  return ReadLevel(in, level);
}

bool ReadWholeNumberForPage(std::FILE* in, std::int32_t& reply) {
  ReportAskedToPage(question);
  const bool read = ReadWholeNumber(in, reply);
  if (read && question == kRepeat && reply == 0) question = kAnother;
  return read;
}
