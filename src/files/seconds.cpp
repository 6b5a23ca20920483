/*
 * Reads clock seconds from digit strings and picks such digits out of file names, where they stay
 * text, with no range check until ParseSecond reads them.
 */
#include "files/seconds.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

bool ParseSecond(const std::string& text, std::uint64_t& second) {
  if (text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const char* const end = text.data() + text.size();
  std::uint64_t value = 0;
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  // Digits too large for 64 bits set ec; 2^53 + 1 still fits, so only kMaxSecond turns it down.
  if (read.ec != std::errc() || read.ptr != end || value > kMaxSecond) {
    return false;
  }
  second = value;
  return true;
}

const char kSecondMark[] = "doe-sim-";

bool SecondInName(const std::string& name, std::string& digits) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::string base =
      slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string mark = kSecondMark;
  for (std::size_t at = base.find(mark); at != std::string::npos;
       at = base.find(mark, at + 1)) {
    const std::size_t start = at + mark.size();
    const std::size_t end = base.find_first_not_of("0123456789", start);
    const std::size_t stop = end == std::string::npos ? base.size() : end;
    // Without a digit after the mark, stop equals start and the search goes on:
    // "doe-sim-doe-sim-7" gives 8 and 8, then 16 and 17, so "7".
    if (stop > start) {
      digits = base.substr(start, stop - start);
      return true;
    }
  }
  return false;
}
