// The web page's host of the dialogue: the dialogue tells it each run it
// makes and what each read of a reply is for, and it tells the page, so
// that the page knows where the program stands without reading its
// output. The factors' levels are told before the dialogue starts, so that
// the page shows the program's own table.

#include <emscripten.h>

#include <cstdio>

#include "dialogue.h"
#include "factors.h"
#include "position.h"
#include "run.h"

namespace {

// Hands the page the levels: four arrays, A to D, of three numbers each,
// in table order.
EM_JS(void, ReportLevelsToPage, (const double* levels), {
  var told = [];
  for (var factor = 0; factor < 4; factor++) {
    var at = (levels >> 3) + 3 * factor;
    told.push([HEAPF64[at], HEAPF64[at + 1], HEAPF64[at + 2]]);
  }
  Module["onLevels"](told);
});

// Hands one run to the page: its numbers in the notebook, its
// configuration's position (position.h), and the performance as printed.
EM_JS(void, ReportRunToPage,
      (double experiment, double replicate, int configuration, const char* shown), {
  Module["onRun"](experiment, replicate, configuration, UTF8ToString(shown));
});

// What the next read is for, by its name (AskedName).
EM_JS(void, ReportAskedToPage, (const char* asked), {
  Module["onAsk"](UTF8ToString(asked));
});

// What a read is for, as the page names it: "A" to "D" the level of that
// factor, "repeat" the repeat question, "another" the another-experiment
// question.
const char* AskedName(Asked asked) {
  switch (asked) {
    case Asked::kLevelA:
      return "A";
    case Asked::kLevelB:
      return "B";
    case Asked::kLevelC:
      return "C";
    case Asked::kLevelD:
      return "D";
    case Asked::kRepeat:
      return "repeat";
    case Asked::kAnother:
      break;
  }
  return "another";
}

// The levels are told before the program starts.
struct LevelsReporter {
  LevelsReporter() {
    double levels[kFactorCount * 3];
    for (int factor = 0; factor < kFactorCount; ++factor) {
      for (int i = 0; i < 3; ++i) {
        // Adding zero tells a level of -0 as 0.
        levels[3 * factor + i] = FactorLevels(factor)[i] + 0.0;
      }
    }
    ReportLevelsToPage(levels);
  }
} levels_reporter;

class PageEvents : public DialogueEvents {
 public:
  void Asking(Asked asked) override {
    ReportAskedToPage(AskedName(asked));
  }

  void Ran(const DialogueRun& run) override {
    ReportRunToPage(static_cast<double>(run.experiment),
                    static_cast<double>(run.replicate),
                    PositionOf(run.configuration), run.shown);
  }
};

}  // namespace

int main() {
  SeedNoise();
  PageEvents events;
  return RunDialogue(stdin, events);
}
