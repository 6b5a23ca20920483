// What reading a file found wrong, where: the one shape every reader
// (designs, results, rosters) reports its problems in.

#ifndef DOE_SIM_PROBLEM_H_
#define DOE_SIM_PROBLEM_H_

#include <string>

#include "escape.h"

// A reason a file cannot be used, and the line it is reported on (0 for
// the file as a whole).
struct Problem {
  long line = 0;
  std::string message;
};

// text in double quotes, as a message shows a field of the file: its
// control characters and bytes that are not UTF-8 written as \xHH (see
// ShownText).
inline std::string QuotedField(const std::string& text) {
  return '"' + ShownText(text) + '"';
}

#endif  // DOE_SIM_PROBLEM_H_
