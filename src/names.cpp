#include "names.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "check.h"

namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(const std::string& text) {
  std::string lower = text;
  std::transform(text.begin(), text.end(), lower.begin(),
                 [](char c) { return AsciiLower(c); });
  return lower;
}

// Whether c is part of a word for a name in a path: an ASCII letter or
// digit, or a byte of a character beyond ASCII.
bool IsWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z') || byte >= 0x80;
}

// Whether c separates the words of a name: in a path, any of these stands
// for any other.
bool IsGap(char c) {
  return c == ' ' || c == '\t' || c == '_' || c == '-' || c == '.';
}

// Whether form (see StudentNames::Form) is in path as a word starting at
// start; if so, stores where it ends in end.
bool WordAt(const std::string& path, std::size_t start, const std::string& form,
            std::size_t& end) {
  if (start > 0 && IsWordByte(path[start - 1])) return false;
  std::size_t at = start;
  for (const char c : form) {
    if (at == path.size()) return false;
    if (c == ' ') {
      if (!IsGap(path[at])) return false;
      while (at < path.size() && IsGap(path[at])) ++at;
    } else if (AsciiLower(path[at++]) != c) {
      return false;
    }
  }
  if (at < path.size() && IsWordByte(path[at])) return false;
  end = at;
  return true;
}

// path with the doe-sim of each doe-sim-SECOND in it, as the web page
// names its files, made slashes: those words name nobody.
std::string WithoutMarks(const std::string& path) {
  const std::string mark = kSecondMark;
  std::string searched = path;
  const std::string lower = AsciiLower(path);
  for (std::size_t at = lower.find(mark); at != std::string::npos;
       at = lower.find(mark, at + 1)) {
    const std::size_t next = at + mark.size();
    if (next < path.size() && path[next] >= '0' && path[next] <= '9') {
      searched.replace(at, mark.size() - 1, mark.size() - 1, '/');
    }
  }
  return searched;
}
}  // namespace

StudentNames::StudentNames(const std::vector<Student>& students) {
  for (std::size_t s = 0; s < students.size(); ++s) {
    for (const std::string* text : {&students[s].name, &students[s].id}) {
      std::string form = Form(*text);
      if (!form.empty()) keys_.push_back({std::move(form), static_cast<long>(s)});
    }
  }
}

std::string StudentNames::Form(const std::string& text) {
  std::string form;
  bool gap = false;
  for (const char c : text) {
    if (IsGap(c)) {
      gap = true;
      continue;
    }
    if (gap && !form.empty()) form += ' ';
    gap = false;
    form += AsciiLower(c);
  }
  return form;
}

long StudentNames::NamedIn(const std::string& path) const {
  const std::string searched = WithoutMarks(path);
  struct Found {
    std::size_t start;
    std::size_t end;
    long student;
  };
  std::vector<Found> found;
  for (const Key& key : keys_) {
    for (std::size_t start = 0; start < searched.size(); ++start) {
      std::size_t end = 0;
      if (WordAt(searched, start, key.form, end)) {
        found.push_back({start, end, key.student});
      }
    }
  }
  long student = -1;
  std::size_t leftmost = path.size();
  for (const Found& name : found) {
    const bool inside = std::any_of(
        found.begin(), found.end(), [&name](const Found& other) {
          return other.start <= name.start && name.end <= other.end &&
                 other.end - other.start > name.end - name.start;
        });
    if (!inside && name.start < leftmost) {
      leftmost = name.start;
      student = name.student;
    }
  }
  return student;
}
