#include "class/names.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/check.h"
#include "class/name_fold.h"
#include "files/table.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Whether c separates the words of a name.
bool IsGap(char c) {
  return c == ' ' || c == '\t' || c == '_' || c == '-' || c == '.' || c == ',';
}

// The words of text, folded as FoldedName folds them.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : FoldedName(text)) {
    if (IsGap(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// words joined as a course site joins a name into one word: letters and
// digits only (and every byte beyond ASCII, as it is).
std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    for (const char c : word) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte >= 'a' && byte <= 'z') || IsDigit(c) || byte >= 0x80) {
        joined += c;
      }
    }
  }
  return joined;
}

// Adds student to the students of key, once.
void Add(std::unordered_map<std::string, std::vector<long>>& map,
         const std::string& key, long student) {
  if (key.empty()) return;
  std::vector<long>& students = map[key];
  if (students.empty() || students.back() != student) {
    students.push_back(student);
  }
}

// a and b together, in order, each once.
std::vector<long> Union(std::vector<long> a, const std::vector<long>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

std::vector<long> Intersection(const std::vector<long>& a,
                               const std::vector<long>& b) {
  std::vector<long> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                        std::back_inserter(both));
  return both;
}

// The endings of the files handed in that are not results, by what they
// are, with what to do.
struct OtherForm {
  const char* what;
  const char* endings[9];
  const char* to_do;
};
constexpr OtherForm kOtherForms[] = {
    {"a spreadsheet's own file",
     {"xlsx", "xls", "xlsm", "xlsb", "ods", "numbers", "fods", nullptr},
     "save it as CSV and hand that in"},
    {"an archive",
     {"zip", "7z", "rar", "tar", "gz", "tgz", "bz2", "xz", nullptr},
     "unpack it and grade the files in it"},
    {"a document",
     {"pdf", "doc", "docx", "odt", "rtf", "pages", "html", "htm", nullptr},
     "hand in the results as CSV"},
    {"a picture",
     {"png", "jpg", "jpeg", "gif", "heic", "bmp", "tif", "tiff", nullptr},
     "hand in the results as CSV"},
};

// The ending of the last part of path, after its last dot, in ASCII lower
// case; "" for none.
std::string EndingOf(const std::string& path) {
  const std::size_t start = path.find_last_of("/\\");
  const std::string name =
      start == std::string::npos ? path : path.substr(start + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return AsciiLower(name.substr(dot + 1));
}

// The form of the files with ending, or null for results and every other.
const OtherForm* FormOf(const std::string& ending) {
  for (const OtherForm& form : kOtherForms) {
    for (const char* const* known = form.endings; *known != nullptr; ++known) {
      if (ending == *known) return &form;
    }
  }
  return nullptr;
}

// part without an ending, as the file's part: ".csv", ".tsv" or ".txt" in
// any case, or one that NotResultsByName names.
std::string WithoutEnding(const std::string& part) {
  const std::size_t dot = part.rfind('.');
  if (dot == std::string::npos) return part;
  const std::string ending = AsciiLower(part.substr(dot + 1));
  if (ending == "csv" || ending == "tsv" || ending == "txt" ||
      FormOf(ending) != nullptr) {
    return part.substr(0, dot);
  }
  return part;
}

// part with the page's names for its files (doe-sim-SECOND, in any case)
// made gaps, and without a copy number at its end, " (2)", as a browser
// adds to a second download of one name.
std::string WithoutMarks(const std::string& part) {
  const std::string mark = kSecondMark;
  const std::string lower = AsciiLower(part);
  std::string bare;
  std::size_t at = 0;
  while (at < part.size()) {
    const std::size_t digits = at + mark.size();
    if (lower.compare(at, mark.size(), mark) == 0 && digits < part.size() &&
        IsDigit(part[digits])) {
      at = digits;
      while (at < part.size() && IsDigit(part[at])) ++at;
      bare += ' ';
    } else {
      bare += part[at++];
    }
  }
  const std::size_t open = bare.rfind(" (");
  if (open != std::string::npos && bare.back() == ')' &&
      AllDigits(bare.substr(open + 2, bare.size() - open - 3))) {
    bare.erase(open);
  }
  return bare;
}

// text without the numbers at its end, each after a gap: "Ann Lee_106"
// and "Ann Lee 2" are Ann Lee's.
std::string WithoutNumbers(std::string text) {
  for (;;) {
    std::size_t at = text.size();
    while (at > 0 && IsDigit(text[at - 1])) --at;
    if (at == text.size() || at == 0 || !IsGap(text[at - 1])) return text;
    while (at > 0 && IsGap(text[at - 1])) --at;
    text.erase(at);
  }
}

// Whether text, from at, is a date as a course site writes one into a
// name: 2026-12-01-10-00-00.
bool DateAt(const std::string& text, std::size_t at) {
  const char* const pattern = "dddd-dd-dd-dd-dd-dd";
  for (std::size_t i = 0; pattern[i] != '\0'; ++i, ++at) {
    if (at >= text.size()) return false;
    if (pattern[i] == 'd' ? !IsDigit(text[at]) : text[at] != pattern[i]) {
      return false;
    }
  }
  return true;
}

// The fields of a course site's layout of part: the name (or its words
// joined), and an id or user name; whether part is laid out so.
struct Layout {
  bool found = false;
  std::string name;
  std::string joined;
  std::string id;
  // A submission folder's name, "First Last" or "Team-First Last" (see
  // MoodleForm).
  std::string submitted;
};

// The characters the site that writes submission folders takes out of a
// name.
bool IsStripped(char c) {
  return c == '\'' || c == '&' || c == '<' || c == '>' || c == '"' ||
         c == '|' || c == ':';
}

// A name as a submission folder writes it, to compare: the characters the
// site strips taken out, its words folded (see Words) in their order, one
// space between; a name written "Last, First" is turned "First Last".
std::string MoodleForm(const std::string& name) {
  std::string kept;
  std::copy_if(name.begin(), name.end(), std::back_inserter(kept),
               [](char c) { return !IsStripped(c); });
  const std::size_t comma = kept.find(',');
  if (comma != std::string::npos) {
    kept = kept.substr(comma + 1) + " " + kept.substr(0, comma);
  }
  std::string form;
  for (const std::string& word : Words(kept)) {
    if (!form.empty()) form += ' ';
    form += word;
  }
  return form;
}

// "NAME_123_assignsubmission_file_...": the name, as the site writes it
// (see MoodleForm); the number is the site's own for the student, no id
// of the roster's.
bool SubmissionLayout(const std::string& part, Layout& layout) {
  const std::size_t submission = part.find("_assignsubmission_");
  if (submission == std::string::npos) return false;
  const std::string before = part.substr(0, submission);
  const std::size_t gap = before.rfind('_');
  if (gap == std::string::npos || gap == 0 ||
      !AllDigits(before.substr(gap + 1))) {
    return false;
  }
  layout.submitted = before.substr(0, gap);
  return true;
}

// "Assignment_username_attempt_2026-12-01-10-00-00...": the user name.
bool AttemptLayout(const std::string& part, Layout& layout) {
  const std::string attempt = "_attempt_";
  for (std::size_t at = part.find(attempt); at != std::string::npos;
       at = part.find(attempt, at + 1)) {
    if (at == 0 || !DateAt(part, at + attempt.size())) continue;
    const std::size_t gap = part.rfind('_', at - 1);
    const std::size_t start = gap == std::string::npos ? 0 : gap + 1;
    layout.id = part.substr(start, at - start);
    return true;
  }
  return false;
}

// "123-456 - NAME - Dec 1, 2026 1000 AM - ...": the name.
bool DashedLayout(const std::string& part, Layout& layout) {
  std::size_t at = 0;
  while (at < part.size() && IsDigit(part[at])) ++at;
  if (at == 0 || at == part.size() || part[at] != '-') return false;
  const std::size_t second = ++at;
  while (at < part.size() && IsDigit(part[at])) ++at;
  const std::string between = " - ";
  if (at == second || part.compare(at, between.size(), between) != 0) {
    return false;
  }
  const std::size_t start = at + between.size();
  const std::size_t end = part.find(between, start);
  if (end == std::string::npos || end == start) return false;
  layout.name = part.substr(start, end - start);
  return true;
}

// "lastfirst_123_456_..." or "lastfirst_LATE_123_456_...": the name's words
// joined, and the id.
bool JoinedLayout(const std::string& part, Layout& layout) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  constexpr std::size_t kFields = 5;
  for (std::size_t at = 0; at <= part.size() && fields.size() < kFields; ++at) {
    if (at == part.size() || part[at] == '_') {
      fields.push_back(part.substr(start, at - start));
      start = at + 1;
    }
  }
  std::size_t next = 1;
  if (fields.size() > next && AsciiLower(fields[next]) == "late") ++next;
  if (fields.size() <= next + 2 || Words(fields[0]).size() != 1 ||
      !AllDigits(fields[next]) || !AllDigits(fields[next + 1])) {
    return false;
  }
  layout.joined = fields[0];
  layout.id = fields[next];
  return true;
}

Layout LayoutOf(const std::string& part) {
  Layout layout;
  layout.found = SubmissionLayout(part, layout) ||
                 AttemptLayout(part, layout) || DashedLayout(part, layout) ||
                 JoinedLayout(part, layout);
  return layout;
}

}  // namespace

std::string NotResultsByName(const std::string& path) {
  const std::string ending = EndingOf(path);
  const OtherForm* form = FormOf(ending);
  if (form == nullptr) return "";
  return std::string(form->what) + " (." + ending + "), not results: " +
         form->to_do;
}

bool IsReceiptName(const std::string& path) {
  if (EndingOf(path) != "txt") return false;
  const std::size_t start = path.find_last_of("/\\");
  std::string name = start == std::string::npos ? path : path.substr(start + 1);
  name.erase(name.rfind('.'));
  Layout layout;
  if (!AttemptLayout(name, layout)) return false;
  // Nothing after the attempt's date: the site's own file.
  const std::string date = "dddd-dd-dd-dd-dd-dd";
  const std::size_t attempt = name.rfind("_attempt_");
  return attempt != std::string::npos &&
         name.size() == attempt + std::string("_attempt_").size() + date.size();
}

StudentNames::StudentNames(const std::vector<Student>& students) {
  for (std::size_t s = 0; s < students.size(); ++s) {
    const Student& student = students[s];
    const auto index = static_cast<long>(s);
    Add(forms_, Form(student.name), index);
    Add(submitted_, MoodleForm(student.name), index);
    // The name's words joined in their order, starting from any of them
    // and going round: "annlee" and "leeann", "delacruzann" for Ann de la
    // Cruz, as a course site puts a last name of any number of words
    // first; for a name of very many words, only in its order (so that no
    // name costs more than a few of its own size).
    const std::vector<std::string> words = Words(student.name);
    constexpr std::size_t kMostTurned = 8;
    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), 0);
    const std::size_t turns = words.size() <= kMostTurned ? words.size() : 1;
    for (std::size_t turn = 0; turn < turns; ++turn) {
      std::string joined;
      for (const std::size_t w : order) joined += Joined({words[w]});
      Add(joined_, joined, index);
      std::rotate(order.begin(), order.begin() + 1, order.end());
    }
    for (const std::string& id : student.ids) {
      Add(ids_, AsciiLower(id), index);
    }
  }
  for (auto* map : {&forms_, &joined_, &ids_, &submitted_}) {
    for (auto& entry : *map) {
      std::sort(entry.second.begin(), entry.second.end());
      entry.second.erase(std::unique(entry.second.begin(), entry.second.end()),
                         entry.second.end());
    }
  }
}

std::string StudentNames::Form(const std::string& text) {
  std::vector<std::string> words = Words(text);
  std::sort(words.begin(), words.end());
  std::string form;
  for (const std::string& word : words) {
    if (!form.empty()) form += ' ';
    form += word;
  }
  return form;
}

std::vector<long> StudentNames::WithName(const std::string& text) const {
  std::vector<long> named;
  const auto form = forms_.find(Form(text));
  if (form != forms_.end()) named = form->second;
  const std::vector<std::string> words = Words(text);
  if (words.size() == 1) {
    const auto joined = joined_.find(Joined(words));
    if (joined != joined_.end()) named = Union(named, joined->second);
  }
  return named;
}

std::vector<long> StudentNames::Submitted(const std::string& text) const {
  const auto named = submitted_.find(MoodleForm(text));
  if (named != submitted_.end()) return named->second;
  // A team's submission: "Team-First Last", the team's name before a
  // dash, which a name may hold too ("Mary-Jane Lee").
  for (std::size_t dash = text.find('-'); dash != std::string::npos;
       dash = text.find('-', dash + 1)) {
    const auto member = submitted_.find(MoodleForm(text.substr(dash + 1)));
    if (member != submitted_.end()) return member->second;
  }
  return {};
}

std::vector<long> StudentNames::WithId(const std::string& text) const {
  const auto id = ids_.find(AsciiLower(text));
  return id == ids_.end() ? std::vector<long>() : id->second;
}

StudentNames::Named StudentNames::NamedBy(const std::string& whole,
                                          bool last) const {
  const std::string part = last ? WithoutEnding(whole) : whole;
  Named named;
  const Layout layout = LayoutOf(part);
  if (layout.found) {
    named.laid_out = true;
    std::vector<long> by_name;
    if (!layout.name.empty()) by_name = WithName(layout.name);
    if (!layout.submitted.empty()) by_name = Submitted(layout.submitted);
    if (!layout.joined.empty()) {
      const auto joined = joined_.find(Joined(Words(layout.joined)));
      if (joined != joined_.end()) by_name = joined->second;
    }
    const std::vector<long> by_id =
        layout.id.empty() ? std::vector<long>() : WithId(layout.id);
    if (by_name.empty() || by_id.empty()) {
      named.students = Union(by_name, by_id);
    } else {
      // Where the name and the id disagree, the part names two students.
      const std::vector<long> both = Intersection(by_name, by_id);
      named.students = both.empty() ? Union(by_name, by_id) : both;
    }
    return named;
  }
  const std::string bare = WithoutMarks(part);
  named.students = WithName(WithoutNumbers(bare));
  const std::size_t dash = bare.find(" - ");
  if (dash != std::string::npos) {
    named.students = Union(named.students,
                           WithName(WithoutNumbers(bare.substr(0, dash))));
  }
  return named;
}

long StudentNames::HandedInBy(const std::string& path,
                              std::size_t from) const {
  const std::vector<long> named = NamedIn(path, from);
  return named.size() == 1 ? named.front() : -1;
}

std::vector<long> StudentNames::NamedIn(const std::string& path,
                                        std::size_t from) const {
  std::vector<Named> parts;
  bool laid_out = false;
  std::size_t start = std::min(from, path.size());
  for (std::size_t at = start; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/' && path[at] != '\\') continue;
    if (at > start) {
      parts.push_back(NamedBy(path.substr(start, at - start), at == path.size()));
      laid_out = laid_out || parts.back().laid_out;
    }
    start = at + 1;
  }
  // A course site's layout names who handed the file in; the names the
  // student gave the file and its folders count only without one.
  std::vector<long> named;
  for (const Named& part : parts) {
    if (part.laid_out == laid_out) named = Union(named, part.students);
  }
  return named;
}
