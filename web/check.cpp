// Results files checked in the web page as doe-sim-check checks them: the
// runs in the file the page holds against the runs at the second its name
// gives, told in doe-sim-check's words.

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "check.h"
#include "page_file.h"

namespace {

// Hands the page the verdict: whether every run is genuine, and
// doe-sim-check's line for the file in UTF-8.
EM_JS(void, TellCheckVerdict, (int genuine, const char* line, int length), {
  Module["onCheckVerdict"](genuine !== 0, UTF8ToString(line, length));
});

}  // namespace

// Checks the results file the page holds (see page_file.h), called name,
// and tells the page its verdict, as above.
extern "C" EMSCRIPTEN_KEEPALIVE void CheckResultsForPage(const char* name) {
  std::uint64_t second = 0;
  Verdict verdict;
  if (SecondFromName(name, second, verdict)) {
    PageFile file;
    verdict = CheckResults(file, second);
  }
  const std::string line = DescribeVerdict(name, verdict);
  TellCheckVerdict(verdict.outcome == Outcome::kGenuine ? 1 : 0, line.data(),
                   static_cast<int>(line.size()));
}
