// Results files checked in the web page as doe-sim-check checks them: the
// runs in the file the page holds against the runs at the second its name
// gives, told in doe-sim-check's words.

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "check.h"
#include "page_file.h"

// Checks the results file the page holds (see page_file.h), called name.
// Returns "0 " and doe-sim-check's line for it when every run is genuine,
// "1 " and the line otherwise.
extern "C" EMSCRIPTEN_KEEPALIVE const char* CheckResultsForPage(const char* name) {
  static std::string told;
  std::uint64_t second = 0;
  Verdict verdict;
  if (SecondFromName(name, second, verdict)) {
    PageFile file;
    verdict = CheckResults(file, second);
  }
  told = (verdict.outcome == Outcome::kGenuine ? "0 " : "1 ") +
         DescribeVerdict(name, verdict);
  return told.c_str();
}
