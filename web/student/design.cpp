// Design files for the web page: read with the program's own reader, the
// one doe-sim-batch uses, and told to the page as configurations to run or
// as the problems that keep the design from running; and the random order
// of a design's runs, drawn as doe-sim-batch --random-order draws it.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>

#include "files/design.h"
#include "files/run_order.h"
#include "position.h"
#include "shared/page_file.h"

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

// Last, how it was read: whether the design runs, whether its levels were
// written as codes 1, 2, 3, and how many problems there are beyond those
// told.
EM_JS(void, TellDesignRead, (int runs, int coded, double untold), {
  Module["onDesignRead"](runs !== 0, coded !== 0, untold);
});

// A run of a design in random order, as its row (from 0).
EM_JS(void, TellOrderedRun, (int row), {
  Module["onOrderedRun"](row);
});

}  // namespace

// Reads the design file the page holds (see page_file.h), finding by
// itself whether its levels are written as codes 1, 2, 3, and tells the
// page its rows or its problems, then how it was read, as above.
extern "C" EMSCRIPTEN_KEEPALIVE void ReadDesignForPage() {
  PageFile file;
  const Design design = ReadDesign(file, Coding::kAutomatic);
  if (design.problem_count > 0) {
    for (const DesignProblem& problem : design.problems) {
      TellDesignProblem(static_cast<double>(problem.line), problem.message.data(),
                        static_cast<int>(problem.message.size()));
    }
    const std::size_t untold = design.problem_count - design.problems.size();
    TellDesignRead(0, 0, static_cast<double>(untold));
    return;
  }
  for (const Configuration& row : design.rows) TellDesignRow(PositionOf(row));
  TellDesignRead(1, design.coded ? 1 : 0, 0);
}

// Tells the page, a run at a time, the random order of the runs of a
// design of rows rows, replicates times each, in a session seeded at
// second that has made earlier runs before them: the order doe-sim-batch
// --random-order --second=SECOND makes them in when earlier is 0 (its
// runs are its session's first), another order for each later start, so
// that a session is still given by its second and its replies. The page
// gives whole numbers, rows and replicates at least 1, second and earlier
// from 0 to 2^53.
extern "C" EMSCRIPTEN_KEEPALIVE void TellRunOrderForPage(int rows, int replicates,
                                                          double second, double earlier) {
  RunOrder order(static_cast<std::size_t>(rows), static_cast<std::uint64_t>(replicates), true,
                 static_cast<std::uint64_t>(second), static_cast<std::uint64_t>(earlier));
  std::size_t row = 0;
  while (order.Next(row)) TellOrderedRun(static_cast<int>(row));
}
