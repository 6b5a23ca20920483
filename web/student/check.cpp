// Results files checked in the web page as doe-sim-check checks them: the
// runs in the file the page holds against the runs at the second typed in
// the page's field, or else at the second its name gives, or else at the
// second the field holds untouched, told in doe-sim-check's words.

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
// and tells the page its verdict, as above. field is the text of the
// page's field, and typed is nonzero when the user typed it. A second
// typed there is given, as doe-sim-check --second=field takes it, and
// outranks the file's name; the field's own second (the link's or the
// session's) is for a file whose name gives none (see SecondToCheckAt).
// Text that is not a second gives none.
extern "C" EMSCRIPTEN_KEEPALIVE void CheckResultsForPage(const char* name,
                                                         const char* field,
                                                         int typed) {
  HeldSeconds held;
  std::uint64_t field_second = 0;
  if (ParseSecond(field, field_second)) {
    (typed != 0 ? held.given : held.fallback) = field_second;
  }
  held.none = "no second: give one to check at, a whole number from 0 to " +
              std::to_string(kMaxSecond) +
              ", or keep doe-sim-SECOND in its name";
  std::uint64_t second = 0;
  SecondFrom from = SecondFrom::kUnsaid;
  Verdict none;
  const bool found = SecondToCheckAt(name, held, second, from, none);
  PageFile file;
  const Verdict verdict = found ? CheckFile(file, second, from)
                                : CheckWithoutSecond(file, none);
  const std::string shown = ShownText(name);
  const std::string rest = VerdictAfterName(verdict);
  TellCheckVerdict(verdict.outcome == Outcome::kGenuine ? 1 : 0, shown.data(),
                   static_cast<int>(shown.size()), rest.data(),
                   static_cast<int>(rest.size()));
}
