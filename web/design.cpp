// Design files for the web page: read with the program's own reader, the
// one doe-sim-batch uses, and told to the page as configurations to run or
// as the problems that keep the design from running.

#include <emscripten.h>

#include <cstddef>
#include <string>

#include "design.h"
#include "factors.h"
#include "page_file.h"

namespace {

const double (*const kLevels[4])[3] = {&A, &B, &C, &D};

}  // namespace

// Reads the design file the page holds (see page_file.h), finding by
// itself whether its levels are written as codes 1, 2, 3. Returns, as text:
//   "rows codes" or "rows levels", then a line per row with the position
//   of its configuration (A's level times 27, plus B's times 9, C's times
//   3 and D's, each level counted from 0);
// or "problems", then a line per problem: its line (0 for the file as a
// whole), a tab and the message, and last "more", a tab and a count, when
// there are more problems than are told.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ReadDesignForPage() {
  static std::string told;
  PageFile file;
  const Design design = ReadDesign(file, Coding::kAutomatic);
  if (design.problem_count > 0) {
    told = "problems\n";
    for (const DesignProblem& problem : design.problems) {
      told += std::to_string(problem.line) + '\t' + problem.message + '\n';
    }
    if (design.problem_count > design.problems.size()) {
      told += "more\t" + std::to_string(design.problem_count - design.problems.size()) + '\n';
    }
    return told.c_str();
  }
  told = design.coded ? "rows codes\n" : "rows levels\n";
  for (const Configuration& row : design.rows) {
    int position = 0;
    for (int factor = 0; factor < 4; ++factor) {
      int level = 0;
      while (level < 2 && (*kLevels[factor])[level] != row[factor]) ++level;
      position = position * 3 + level;
    }
    told += std::to_string(position) + '\n';
  }
  return told.c_str();
}
