// Design files for the web page: read with the program's own reader, the
// one doe-sim-batch uses, and told to the page as configurations to run or
// as the problems that keep the design from running.

#include <emscripten.h>

#include <climits>
#include <cstddef>

#include "design.h"
#include "page_file.h"
#include "position.h"

namespace {

// Each is told to the page by a call of its own, so that nothing a file
// holds (a line end or a tab in a quoted cell, say) can split or join
// what is told.

// A row of the design, as the position of its configuration (position.h).
EM_JS(void, TellDesignRow, (int position), {
  Module["onDesignRow"](position);
});

// A problem, with its line (0 for the file as a whole) and its message in
// UTF-8 (bytes that are no UTF-8 are shown as U+FFFD).
EM_JS(void, TellDesignProblem, (double line, const char* message, int length), {
  Module["onDesignProblem"](line, UTF8ToString(message, length));
});

}  // namespace

// Reads the design file the page holds (see page_file.h), finding by
// itself whether its levels are written as codes 1, 2, 3, and tells the
// page its rows or its problems, as above. Returns 0 when the design runs
// with its levels written as levels, 1 when written as codes, and -1 - n
// when it cannot run, n being the number of problems not told.
extern "C" EMSCRIPTEN_KEEPALIVE int ReadDesignForPage() {
  PageFile file;
  const Design design = ReadDesign(file, Coding::kAutomatic);
  if (design.problem_count > 0) {
    for (const DesignProblem& problem : design.problems) {
      TellDesignProblem(static_cast<double>(problem.line), problem.message.data(),
                        static_cast<int>(problem.message.size()));
    }
    const std::size_t untold = design.problem_count - design.problems.size();
    return -1 - static_cast<int>(untold < INT_MAX - 1 ? untold : INT_MAX - 1);
  }
  for (const Configuration& row : design.rows) TellDesignRow(PositionOf(row));
  return design.coded ? 1 : 0;
}
