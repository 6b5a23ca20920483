/*
 * Turns a class roster, either a table with a header or a bare list of names, into a Roster, then
 * gives its students seconds and writes it out again with links. ReadRoster hands rows to one
 * RosterReading: the first row settles the columns, and later rows are read by them. Most faults
 * in a row are recorded and reading goes on; a false from TakeHeader, TakeList or TakeStudent ends
 * it. AssignSeconds must come before the links are made when a student lacks a second, since
 * StudentLink and AssignedRoster use student.second without looking at has_second.
 */
#include "class/roster.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

#include "check/check.h"
#include "class/names.h"
#include "escape.h"
#include "files/problem.h"
#include "files/seconds.h"
#include "files/table.h"
#include "format.h"

namespace {

// A field of the roster is counted as this many bytes more than its own.
constexpr std::size_t kFieldCost = 32;
// 31,536,000 seconds, the width of the window AssignSeconds draws from. It is below 2^32, so two
// different seconds of one window differ in their low 32 bits.
constexpr std::uint64_t kYear = std::uint64_t{365} * 24 * 60 * 60;

// The bytes of another source, with whether they began with a UTF-8
// byte-order mark.
class WatchedBytes : public ByteSource {
 public:
  explicit WatchedBytes(ByteSource& in) : in_(in) {}
  std::size_t Read(char* buffer, std::size_t room) override {
    const std::size_t size = in_.Read(buffer, room);
    // A single read may bring fewer than three bytes, so the start is gathered across reads; once
    // three are held, reads just pass through.
    for (std::size_t i = 0; i < size && seen_ < 3; ++i) start_[seen_++] = buffer[i];
    return size;
  }
  bool BeganWithMark() const {
    // Settled only once three bytes have been read, which is why ReadRoster asks after the table
    // is done. A shorter source has no mark.
    return seen_ == 3 && std::memcmp(start_, kByteOrderMark, 3) == 0;
  }

 private:
  // Borrowed, so the source must outlive this object.
  ByteSource& in_;
  char start_[3] = {};
  std::size_t seen_ = 0;
};

// The columns a roster's header may name, and their names.
enum Column : std::size_t {
  kName,
  kStudent,  // student, student name or full name: names, without name
  kFirstName,
  kLastName,
  kId,
  kSecond,
  kLink,
  kColumns,
  // From here on a column has no slot in TakeColumn's array and no entry in kColumnNames, so
  // TakeColumn must deal with it before indexing. A new column that needs a slot goes above
  // kColumns.
  kOtherId = kColumns,  // more ids: student id, username...
  kEmail,               // an e-mail address, which tells a student apart
  kOther,
};
// Indexed by Column, so the order must follow the enum.
const char* const kColumnNames[kColumns] = {
    "name", "student", "first name", "last name", "id", "second", "link"};

// text without spaces, tabs or line ends at either end.
std::string Trimmed(const std::string& text) {
  const char* const blank = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blank);
  // For blank text substr would be given npos as its start and throw.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// The column a header's field names, in any case.
Column ColumnOf(const std::string& field) {
  // Spellings that share a Column count as the same column: a header with both "surname" and "last
  // name" is reported as having two columns "last name".
  static const std::pair<const char*, Column> kNames[] = {
      {"name", kName},           {"student", kStudent},
      {"student name", kStudent}, {"full name", kStudent},
      {"first name", kFirstName}, {"firstname", kFirstName},
      {"given name", kFirstName}, {"last name", kLastName},
      {"lastname", kLastName},   {"surname", kLastName},
      {"family name", kLastName}, {"id", kId},
      {"second", kSecond},       {"link", kLink},
      {"student id", kOtherId},  {"id number", kOtherId},
      {"sis user id", kOtherId}, {"sis login id", kOtherId},
      {"username", kOtherId},    {"user name", kOtherId},
      {"login id", kOtherId},    {"orgdefinedid", kOtherId},
      {"email", kEmail},         {"e-mail", kEmail},
      {"email address", kEmail}, {"e-mail address", kEmail},
  };
  const std::string trimmed = Trimmed(field);
  const auto* const known =
      std::find_if(std::begin(kNames), std::end(kNames),
                   [&](const std::pair<const char*, Column>& name) {
                     return SameName(trimmed, name.first);
                   });
  return known == std::end(kNames) ? kOther : known->second;
}

// Whether student's row is a course site's test student, "Student, Test",
// whom it adds to every course to see it as a student does.
bool IsTestStudent(const Student& student) {
  // The form with the comma is needed: a row whose name reads "Test Student" stays a student.
  return SameName(Trimmed(student.name), "student, test");
}

// Whether student's row is a gradebook's "Points Possible" row.
bool IsPointsRow(const Student& student) {
  // A row with an id in one of the id columns is taken as a student even under this name.
  return student.ids.empty() && SameName(Trimmed(student.name), "points possible");
}

// Reads a roster's rows into a Roster, with its problems.
class RosterReading {
 public:
  RosterReading(Roster& roster, RosterUse use) : roster_(roster), use_(use) {}

  // Whether row is a list's first name rather than a header: one field,
  // no digit, and no name of a column of names.
  static bool IsFirstName(const TableRow& row) {
    if (row.fields.size() != 1) return false;
    const std::string& field = row.fields[0];
    // A digit makes the row a header: a lone "Student 1" goes to TakeHeader, which then reports
    // that there is no column of names.
    if (std::any_of(field.begin(), field.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    // Any known column counts as a header here, not just names: a lone "id" goes to TakeHeader and
    // is refused there, while "Ann Lee" matches no column and starts a list.
    return ColumnOf(field) == kOther;
  }

  // Takes a list of names without a header, whose first name is row.
  bool TakeList(const TableRow& row) {
    roster_.has_header = false;
    // A made-up header holds the later rows to one field each and gives AssignedRoster a line of
    // column names to write. Its line is 0, as no line of the roster holds it.
    roster_.header = {"name"};
    roster_.header_line = 0;
    roster_.name_column = 0;
    return TakeStudent(row);
  }

  // Takes the header; returns false when the rest cannot be read.
  bool TakeHeader(const TableRow& row) {
    roster_.header = row.fields;
    roster_.header_line = row.line;
    std::array<std::size_t, kColumns> found;
    // The array starts uninitialised, and TakeColumn reads kNoColumn as "not seen yet".
    found.fill(kNoColumn);
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      if (!TakeColumn(row, i, found)) return false;
    }
    // A column "name" wins over "student" wherever they stand: for "Student,Name" the names come
    // from the second column.
    roster_.name_column = found[kName] != kNoColumn ? found[kName] : found[kStudent];
    roster_.id_column = found[kId];
    roster_.second_column = found[kSecond];
    roster_.link_column = found[kLink];
    // Used only without a single column of names, and only when both halves exist. name_column
    // stays kNoColumn, which is how TakeStudent knows to join the two.
    if (roster_.name_column == kNoColumn && found[kFirstName] != kNoColumn &&
        found[kLastName] != kNoColumn) {
      roster_.first_name_column = found[kFirstName];
      roster_.last_name_column = found[kLastName];
    }
    // The column "id" is added last, so sorting restores the header's order. For
    // "Username,Name,ID" the list becomes 0, 2 and id_column is 2; without "ID" the leftmost other
    // column of ids, 0, takes its place.
    if (roster_.id_column != kNoColumn) id_columns_.push_back(roster_.id_column);
    std::sort(id_columns_.begin(), id_columns_.end());
    if (roster_.id_column == kNoColumn && !id_columns_.empty()) {
      roster_.id_column = id_columns_.front();
    }
    // Also catches a first name without a last name or the reverse. Past this point TakeStudent
    // indexes one of these columns without another check.
    if (roster_.name_column == kNoColumn &&
        roster_.first_name_column == kNoColumn) {
      std::string listed;
      for (const std::string& field : row.fields) {
        listed += (listed.empty() ? "" : ", ") + QuotedField(field);
      }
      return Report(row.line,
                    "the header has no column of names: name, student, full "
                    "name, or first name and last name (its columns: " +
                        listed + ")");
    }
    if (use_ == RosterUse::kGrade && roster_.second_column == kNoColumn) {
      return Report(row.line,
                    "the header has no column second: grade the roster "
                    "doe-sim-class assign wrote");
    }
    return true;
  }

  // Takes column i of the header row, noting where each column found
  // is; returns false when it names a column a second time.
  bool TakeColumn(const TableRow& row, std::size_t i,
                  std::array<std::size_t, kColumns>& found) {
    const Column column = ColumnOf(row.fields[i]);
    if (column == kOther) return true;
    if (column == kEmail) {
      // Further e-mail columns are ignored rather than reported; the first one counts.
      if (email_column_ == kNoColumn) email_column_ = i;
      return true;
    }
    if (column == kOtherId) {
      id_columns_.push_back(i);
      return true;
    }
    // Columns without a slot have returned by now, so the index is within the array.
    std::size_t& at = found[column];
    if (at == kNoColumn) {
      at = i;
    } else if (column != kStudent) {
      // Two columns of the kStudent kind, such as "student" and "full name", are allowed and the
      // first is used; a repeat of another column that has a slot ends the reading.
      return Report(row.line, std::string("the header has two columns ") +
                                  kColumnNames[column] + " (" +
                                  std::to_string(at + 1) + " and " +
                                  std::to_string(i + 1) + ")");
    }
    return true;
  }

  // Takes a student's row; returns false when the rest cannot be read.
  bool TakeStudent(const TableRow& row) {
    // Checked before the row is looked at, so once the roster is full even a row that would only
    // be kept aside stops the reading.
    if (roster_.students.size() == kMaxStudents) {
      return Report(row.line, "the roster has more than " +
                                  std::to_string(kMaxStudents) + " students");
    }
    // The running total takes in rows that are later refused or kept aside. A row of four fields
    // with 20 bytes of text adds 20 + 4 * 32 = 148.
    bytes_ = std::accumulate(row.fields.begin(), row.fields.end(), bytes_,
                             [](std::size_t sum, const std::string& field) {
                               return sum + field.size() + kFieldCost;
                             });
    if (bytes_ > kMaxRosterBytes) {
      return Report(row.line, "the roster is larger than " +
                                  std::to_string(kMaxRosterBytes >> 20) +
                                  " MiB");
    }
    // Such a row is reported and skipped, but reading goes on. Rows that pass have a field for
    // each header column, which the indexing below and in StudentLink relies on.
    if (row.fields.size() != roster_.header.size()) {
      Report(row.line, "the row has " + std::to_string(row.fields.size()) +
                           " fields, the header " +
                           std::to_string(roster_.header.size()));
      return true;
    }
    Student student;
    student.line = row.line;
    student.fields = row.fields;
    if (roster_.name_column != kNoColumn) {
      student.name = row.fields[roster_.name_column];
    } else {
      student.name = Trimmed(row.fields[roster_.first_name_column]) + " " +
                     Trimmed(row.fields[roster_.last_name_column]);
      // With both halves empty only the joining space is left; clearing it lets TakeText report an
      // empty name.
      if (student.name == " ") student.name.clear();
    }
    if (roster_.id_column != kNoColumn) {
      student.id = row.fields[roster_.id_column];
      student.id_column = roster_.id_column;
    }
    // Without an id, an e-mail address tells a student apart.
    if (student.id.empty() && email_column_ != kNoColumn) {
      // The address goes into id but not into ids, so IsPointsRow still sees a row without ids.
      // id_column moves with it, so that Label shows the right column's title.
      student.id = Trimmed(row.fields[email_column_]);
      student.id_column = email_column_;
    }
    for (const std::size_t column : id_columns_) {
      if (!row.fields[column].empty()) student.ids.push_back(row.fields[column]);
    }
    // These rows are set aside before the checks, so they raise no problems and get no second. The
    // number of students so far marks their place: a row read after two students is written back
    // before the student at index 2, or at the end.
    if (IsPointsRow(student)) {
      roster_.kept_rows.push_back({roster_.students.size(), row.fields});
      return true;
    }
    if (IsTestStudent(student)) {
      roster_.kept_rows.push_back({roster_.students.size(), row.fields});
      roster_.notes.push_back(
          {row.line, QuotedField(Trimmed(student.name)) +
                         " is the course site's test student: left out"});
      return true;
    }
    // The place this student will have. It holds because each path from here reaches the
    // push_back, and TakeId and TakeName store it before then.
    const std::size_t index = roster_.students.size();
    bool good = TakeText("name", student.name, row.line);
    if (!student.id.empty()) {
      // The id is checked even when the name has failed, so both problems show at once; TakeId
      // runs only for an id that is usable text.
      good = TakeText("id", student.id, row.line) && TakeId(student, index) &&
             good;
    }
    // A row that has already failed does not enter its name, so it is not reported a second time
    // for a clash of names.
    good = good && TakeName(student, index);
    if (roster_.second_column != kNoColumn) {
      // The call stands before "&& good" so that the second is checked even after an earlier
      // problem.
      good = TakeSecond(student, row.fields[roster_.second_column]) && good;
    }
    // Said only when nothing else is wrong with the row, to keep one fault from giving two
    // messages.
    if (use_ == RosterUse::kGrade && !student.has_second && good) {
      Report(row.line, "no second for " + QuotedField(student.name) +
                           " (doe-sim-class assign gives one)");
    }
    // Students with problems are added too, because ids_, names_ and seeds_ hold indexes into this
    // vector and later messages look up their lines.
    roster_.students.push_back(std::move(student));
    return true;
  }

  // Once the rows have run out.
  void Finish(const TableReader& table, bool header) {
    // A table error comes first, since it may be the reason that rows are lacking. A header still
    // awaited means that no row came at all.
    if (!table.Error().empty()) {
      Report(table.ErrorLine(), table.Error());
    } else if (header) {
      Report(0, "the roster is empty: it needs a header with a column name");
    } else if (roster_.students.empty()) {
      Report(0, "no students in the roster, only its header");
    }
  }

  // Records a problem; returns false.
  bool Report(long line, std::string message) {
    // Only the first kKeptRosterProblems messages are stored, while problem_count goes on
    // counting.
    if (roster_.problems.size() < kKeptRosterProblems) {
      roster_.problems.push_back({line, std::move(message)});
    }
    ++roster_.problem_count;
    return false;
  }

  // Once every row is read: each student's name as messages give it.
  void Label() {
    for (Student& student : roster_.students) {
      student.label = student.name;
      if (student.id.empty()) continue;
      // The count is final only after the last row, as a later student may share the name of an
      // earlier one. Students who share it are then shown like "Ann Lee (Username alee2)"; a name
      // held once stays bare.
      if (names_[StudentNames::Form(student.name)].count > 1) {
        student.label += " (" +
                         ShownText(Trimmed(roster_.header[student.id_column])) +
                         " " + student.id + ")";
      }
    }
  }

 private:
  // Checks a student's name or id as text; returns false with a problem
  // when it cannot be used.
  bool TakeText(const char* kind, const std::string& text, long line) {
    const std::string what = std::string("the ") + kind + " ";
    // The order matters: text that is not UTF-8 is refused before it can be quoted in a message or
    // given to StudentNames::Form.
    if (text.empty()) return Report(line, what + "is empty");
    if (!IsUtf8(text)) {
      return Report(line, what +
                              "is not UTF-8 text (save the roster as "
                              "CSV UTF-8)");
    }
    if (HoldsControl(text)) {
      return Report(line, what + QuotedField(text) +
                              " holds a control character, shown as \\xHH "
                              "(a name or id is one line of text)");
    }
    if (StudentNames::Form(text).empty()) {
      return Report(line, what + QuotedField(text) +
                              " has no letter or digit, only spaces and "
                              "punctuation");
    }
    return true;
  }

  // Takes a student's name, which another student's may be the same as in
  // a path only where ids tell the two apart.
  bool TakeName(const Student& student, std::size_t index) {
    // "Ann Lee" with id 1 and "Lee, Ann" with id 2 share one form and both pass, giving a count of
    // 2. A third "Ann Lee" without an id clashes with the first of them. Had the one without an id
    // come first, the next of that form would clash with it, id or not.
    SameNames& same = names_[StudentNames::Form(student.name)];
    // Ids tell two students apart when both have one: a student without
    // one is told from nobody, and nobody from them.
    std::size_t other_index = kNoStudent;
    if (same.count > 0 && student.id.empty()) {
      other_index = same.first;
    } else if (same.without_id != kNoStudent) {
      other_index = same.without_id;
    }
    if (other_index == kNoStudent) {
      // Only accepted names are counted, so first keeps pointing at the earliest accepted student
      // of this form.
      if (same.count++ == 0) same.first = index;
      if (student.id.empty()) same.without_id = index;
      return true;
    }
    const Student& other = roster_.students[other_index];
    std::string said = "the name " + QuotedField(student.name);
    if (other.name == student.name) {
      said += " is also on line ";
    } else {
      said += " is the same in a path as the name ";
      said += QuotedField(other.name);
      said += " on line ";
    }
    said += std::to_string(other.line);
    said += ": make the names unique or give each student an id (a column id)";
    return Report(student.line, said);
  }

  // Takes a student's id, which is theirs alone.
  bool TakeId(const Student& student, std::size_t index) {
    // When the id is already there, emplace leaves the old entry, so the message names the line
    // that had it first. E-mail addresses standing in for ids share this map.
    const auto [found, added] = ids_.emplace(student.id, index);
    if (added) return true;
    return Report(student.line,
                  "the id " + QuotedField(student.id) + " is also on line " +
                      std::to_string(roster_.students[found->second].line));
  }

  // Takes a student's second, if the field has one. An empty field is no problem here: has_second
  // stays false, for AssignSeconds to fill or for TakeStudent to report when grading.
  bool TakeSecond(Student& student, const std::string& text) {
    if (text.empty()) return true;
    if (!ParseSecond(text, student.second)) {
      return Report(student.line,
                    "the second " + QuotedField(text) +
                        " is not a whole number from 0 to " +
                        PowerOfTwoText(kMaxSecondPower));
    }
    // Seconds are compared by their low 32 bits, which decide the noise. 5 and 4294967301 (2^32 +
    // 5) clash though the numbers differ, and the message then says so instead of calling them the
    // same.
    const auto seed = static_cast<std::uint32_t>(student.second);
    const auto found = seeds_.find(seed);
    if (found != seeds_.end()) {
      const Student& other = roster_.students[found->second];
      if (other.second == student.second) {
        return Report(student.line, "the second " + text + " is also on line " +
                                        std::to_string(other.line));
      }
      return Report(student.line,
                    "the second " + text + " draws the same noise as " +
                        std::to_string(other.second) + " on line " +
                        std::to_string(other.line) + " (the same low 32 bits)");
    }
    // This student is not in the vector yet; its present size is the index the student will get.
    seeds_.emplace(seed, roster_.students.size());
    student.has_second = true;
    return true;
  }

  // Borrowed and filled in place while rows come in, so it must outlive the reading.
  Roster& roster_;
  RosterUse use_;
  std::size_t bytes_ = 0;
  std::vector<std::size_t> id_columns_;  // every column of ids, in order
  std::size_t email_column_ = kNoColumn;  // the first of e-mail addresses
  // The students of one name's form: how many, the first, and the one
  // without an id, if any.
  static constexpr std::size_t kNoStudent = static_cast<std::size_t>(-1);
  struct SameNames {
    std::size_t count = 0;
    std::size_t first = kNoStudent;
    std::size_t without_id = kNoStudent;
  };
  // The students of each name's form, and of each id.
  std::unordered_map<std::string, SameNames> names_;
  std::unordered_map<std::string, std::size_t> ids_;
  // From the low 32 bits of a second to the index of the student who has it.
  std::unordered_map<std::uint32_t, std::size_t> seeds_;
};

}  // namespace

// Reads the whole roster and returns it even when there are problems, so callers must look at
// problem_count before using the students.
Roster ReadRoster(ByteSource& in, RosterUse use) {
  Roster roster;
  RosterReading reading(roster, use);
  WatchedBytes bytes(in);
  TableReader table(bytes);
  TableRow row;
  bool header = true;
  bool stopped = false;
  while (!stopped && table.Next(row)) {
    if (header) {
      header = false;
      stopped = RosterReading::IsFirstName(row) ? !reading.TakeList(row)
                                                : !reading.TakeHeader(row);
    } else {
      stopped = !reading.TakeStudent(row);
    }
  }
  // After an early stop the reason is already recorded, and Finish could add a misleading message
  // about missing students.
  if (!stopped) reading.Finish(table, header);
  reading.Label();
  // Known only after reading; when the table settled on none, the roster keeps its default.
  if (table.Separator() != '\0') roster.separator = table.Separator();
  roster.byte_order_mark = bytes.BeganWithMark();
  return roster;
}

// Gives a second to each student without one and leaves the others as they are. The draw must be
// able to return a value not yet taken, or the loop below does not end.
void AssignSeconds(
    Roster& roster, std::uint64_t now,
    const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& draw) {
  // For now = 1797327000 the window is 1765791000 to 1797326999, the year before now. With now at
  // or below kYear it is 0 to kYear - 1, so the subtraction cannot wrap below zero.
  now = std::min(now, kMaxSecond);
  const std::uint64_t first = now > kYear ? now - kYear : 0;
  const std::uint64_t last = first + kYear - 1;
  std::unordered_map<std::uint32_t, bool> seeds;
  // Existing seconds are gathered first, so that a draw for an early student cannot take one that
  // a later row already has.
  for (const Student& student : roster.students) {
    if (student.has_second) {
      seeds[static_cast<std::uint32_t>(student.second)] = true;
    }
  }
  for (Student& student : roster.students) {
    if (student.has_second) continue;
    std::uint64_t second = draw(first, last);
    // emplace both tests and claims the low 32 bits; a draw that shares them with another
    // student's second is thrown away and made again.
    while (!seeds.emplace(static_cast<std::uint32_t>(second), true).second) {
      second = draw(first, last);
    }
    student.second = second;
    student.has_second = true;
  }
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Made unsigned first: a char may be signed, and a negative one would give a wrong index into
    // kHex after the shift.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      encoded += c;
    } else {
      // Works a byte at a time, so a UTF-8 letter gives several escapes: "é" becomes "%C3%A9", and
      // "Lee, Ann" becomes "Lee%2C%20Ann". An "&" or "#" in a name is escaped too and cannot end
      // the name early.
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string Link(const std::string& page, std::uint64_t second,
                 const std::string& name) {
  // page is expected without a "#" of its own, because the second and the name go into the
  // fragment.
  return page + "#second=" + std::to_string(second) +
         "&name=" + PercentEncode(name);
}

std::string StudentLink(const Roster& roster, const Student& student,
                        const std::string& page, LinkPages pages) {
  std::string own_page = page;
  if (pages == LinkPages::kKeep && roster.link_column != kNoColumn) {
    const std::string& link = student.fields[roster.link_column];
    // Keeps the page of the student's present link but not its fragment, so the second and name
    // are always written anew. A link that is empty or only a fragment falls back to page.
    const std::string before = link.substr(0, link.find('#'));
    if (!before.empty()) own_page = before;
  }
  return Link(own_page, student.second, student.name);
}

std::string RelativeLinks(const Roster& roster, const std::string& page,
                          LinkPages pages) {
  for (const Student& student : roster.students) {
    const std::string link = StudentLink(roster, student, page, pages);
    // An address with a scheme ("https:", "file:") opens from anywhere.
    const std::size_t colon = link.find(':');
    // A colon counts only before the first "/", "?" or "#": in "lab/a:b" it is part of the path,
    // so that link is relative.
    const std::size_t end = link.find_first_of("/?#");
    const bool scheme =
        colon != std::string::npos && colon > 0 && colon < end &&
        std::all_of(link.begin(), link.begin() + static_cast<long>(colon),
                    [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                             c == '.';
                    });
    if (!scheme) {
      // Returns at the first relative link, so one student's kept link is enough for the message.
      return "the links are relative (" + ShownText(link.substr(0, link.find('#'))) +
             "): they open only beside the page, not from a mail; give the "
             "page's address as the students will open it (--page=URL)";
    }
  }
  return "";
}

std::string AssignedRoster(const Roster& roster, const std::string& page,
                           LinkPages pages) {
  std::vector<std::string> header = roster.header;
  std::size_t second_column = roster.second_column;
  std::size_t link_column = roster.link_column;
  // Missing columns go at the end, second before link; existing ones keep their place and have
  // their fields overwritten below.
  if (second_column == kNoColumn) {
    second_column = header.size();
    header.emplace_back("second");
  }
  if (link_column == kNoColumn) {
    link_column = header.size();
    header.emplace_back("link");
  }
  std::string text = roster.byte_order_mark ? kByteOrderMark : "";
  text += SpreadsheetTextLine(header, roster.separator);
  auto kept = roster.kept_rows.begin();
  const auto write_kept = [&](std::size_t students) {
    // kept moves forward only. That is enough because the rows were stored while the number of
    // students could only grow, so their after values are in order.
    for (; kept != roster.kept_rows.end() && kept->after == students; ++kept) {
      std::vector<std::string> fields = kept->fields;
      // Pads the row with empty fields for the added columns, so that it is as wide as the header.
      fields.resize(header.size());
      text += SpreadsheetTextLine(fields, roster.separator);
    }
  };
  for (std::size_t s = 0; s < roster.students.size(); ++s) {
    write_kept(s);
    const Student& student = roster.students[s];
    std::vector<std::string> fields = student.fields;
    fields.resize(header.size());
    fields[second_column] = std::to_string(student.second);
    fields[link_column] = StudentLink(roster, student, page, pages);
    text += SpreadsheetTextLine(fields, roster.separator);
  }
  // Writes the rows that came after the last student, which the loop does not reach; with no
  // students it writes them all.
  write_kept(roster.students.size());
  return text;
}
