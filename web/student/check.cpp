// Results files checked in the web page as doe-sim-check checks them: the
// runs in the file the page holds against the runs at the second its name
// gives, or else at the second in the page's field, told in doe-sim-check's
// words.

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "check/check.h"
#include "escape.h"
#include "shared/page_file.h"

namespace {

// Hands the page the verdict: whether every run is genuine, and
// doe-sim-check's line for the file in UTF-8, in two parts: the name as it
// shows it, and what follows the name.
EM_JS(void, TellCheckVerdict,
      (int genuine, const char* name, int name_length, const char* rest,
       int rest_length),
      {
        Module["onCheckVerdict"](genuine !== 0, UTF8ToString(name, name_length),
                                 UTF8ToString(rest, rest_length));
      });

}  // namespace

// Checks the results file the page holds (see page_file.h), called name,
// and tells the page its verdict, as above. The second is the one its name
// gives, as doe-sim-check takes it without --second; for a file whose name
// gives none, field, the text of the page's field for such files, as
// doe-sim-check takes --second=field.
extern "C" EMSCRIPTEN_KEEPALIVE void CheckResultsForPage(const char* name,
                                                         const char* field) {
  std::string digits;
  std::uint64_t second = 0;
  SecondFrom from = SecondFrom::kName;
  Verdict none;
  bool found = false;
  if (SecondInName(name, digits)) {
    found = SecondFromName(name, second, none);
  } else if (ParseSecond(field, second)) {
    found = true;
    from = SecondFrom::kGiven;
  } else {
    none = Unreadable(
        "no second: give one for files without one in their name, a whole "
        "number from 0 to " + std::to_string(kMaxSecond) +
        ", or keep doe-sim-SECOND in its name");
  }
  PageFile file;
  const Verdict verdict = found ? CheckFile(file, second, from)
                                : CheckWithoutSecond(file, none);
  const std::string shown = ShownText(name);
  const std::string rest = VerdictAfterName(verdict);
  TellCheckVerdict(verdict.outcome == Outcome::kGenuine ? 1 : 0, shown.data(),
                   static_cast<int>(shown.size()), rest.data(),
                   static_cast<int>(rest.size()));
}
