/*
 * Turns a roster table into students, gives a second to those who have none, and writes the table
 * back with a link for each. ReadRoster takes rows from a TableReader: the first fixes the
 * columns, and each later one is checked against the names, ids and seconds already taken.
 * Problems are gathered in the Roster, and a faulty student's row does not by itself end the
 * reading, so one pass can report several. AssignSeconds must run before AssignedRoster, which
 * writes each student's second without asking whether it was set.
 */
#include "roster.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

#include "check.h"
#include "escape.h"
#include "names.h"
#include "problem.h"
#include "table.h"

namespace {

// A field of the roster is counted as this many bytes more than its own.
constexpr std::size_t kFieldCost = 32;
// 31,536,000 seconds, the width of the span AssignSeconds draws from.
constexpr std::uint64_t kYear = std::uint64_t{365} * 24 * 60 * 60;

// The bytes of another source, with whether they began with a UTF-8
// byte-order mark.
class WatchedBytes : public ByteSource {
 public:
  explicit WatchedBytes(ByteSource& in) : in_(in) {}
  // Notes the first three bytes as they pass, across calls if need be: a source that gives one
  // byte and then two still fills start_. The reader gets every byte unchanged, the mark included.
  std::size_t Read(char* buffer, std::size_t room) override {
    const std::size_t size = in_.Read(buffer, room);
    for (std::size_t i = 0; i < size && seen_ < 3; ++i) start_[seen_++] = buffer[i];
    return size;
  }
  // False until three bytes have been read, so ReadRoster asks only after the rows have been
  // taken.
  bool BeganWithMark() const {
    return seen_ == 3 && std::memcmp(start_, kByteOrderMark, 3) == 0;
  }

 private:
  ByteSource& in_;
  char start_[3] = {};
  std::size_t seen_ = 0;
};

// Reads a roster's rows into a Roster, with its problems.
class RosterReading {
 public:
  RosterReading(Roster& roster, RosterUse use) : roster_(roster), use_(use) {}

  // Takes the header; returns false when the rest cannot be read.
  bool TakeHeader(const TableRow& row) {
    roster_.header = row.fields;
    roster_.header_line = row.line;
    // The two arrays run in parallel: a field that matches names[c] sets *columns[c]. Fields that
    // match none are kept in the header and otherwise ignored.
    const char* const names[] = {"name", "id", "second", "link"};
    std::size_t* const columns[] = {&roster_.name_column, &roster_.id_column,
                                    &roster_.second_column,
                                    &roster_.link_column};
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      for (std::size_t c = 0; c < 4; ++c) {
        if (!SameName(row.fields[i], names[c])) continue;
        // With two such columns there is no telling which to use, so the reading stops. A header
        // "name,id,name" is reported with columns 1 and 3, counted from 1.
        if (*columns[c] != kNoColumn) {
          return Report(row.line, std::string("the header has two columns ") +
                                      names[c] + " (" +
                                      std::to_string(*columns[c] + 1) +
                                      " and " + std::to_string(i + 1) + ")");
        }
        *columns[c] = i;
      }
    }
    if (roster_.name_column == kNoColumn) {
      std::string listed;
      for (const std::string& field : row.fields) {
        listed += (listed.empty() ? "" : ", ") + QuotedField(field);
      }
      return Report(row.line, "the header has no column name (its columns: " +
                                  listed + ")");
    }
    // Only grading needs the column beforehand; AssignedRoster adds it where it is absent.
    if (use_ == RosterUse::kGrade && roster_.second_column == kNoColumn) {
      return Report(row.line,
                    "the header has no column second: grade the roster "
                    "doe-sim-class assign wrote");
    }
    return true;
  }

  // Takes a student's row; returns false when the rest cannot be read.
  bool TakeStudent(const TableRow& row) {
    if (roster_.students.size() == kMaxStudents) {
      return Report(row.line, "the roster has more than " +
                                  std::to_string(kMaxStudents) + " students");
    }
    // A row "Ann,7" adds 3 + 1 + 2 * 32 = 68 bytes. The fixed cost makes rows of empty fields
    // count towards the limit too, as do rows refused below for their number of fields.
    bytes_ = std::accumulate(row.fields.begin(), row.fields.end(), bytes_,
                             [](std::size_t sum, const std::string& field) {
                               return sum + field.size() + kFieldCost;
                             });
    if (bytes_ > kMaxRosterBytes) {
      return Report(row.line, "the roster is larger than " +
                                  std::to_string(kMaxRosterBytes >> 20) +
                                  " MiB");
    }
    // The column indexes come from the header, so they may not fit a row of another length. Such a
    // row is reported and left out, and the reading goes on.
    if (row.fields.size() != roster_.header.size()) {
      Report(row.line, "the row has " + std::to_string(row.fields.size()) +
                           " fields, the header " +
                           std::to_string(roster_.header.size()));
      return true;
    }
    Student student;
    student.line = row.line;
    student.fields = row.fields;
    student.name = row.fields[roster_.name_column];
    if (roster_.id_column != kNoColumn) {
      student.id = row.fields[roster_.id_column];
    }
    // The place this student will have in roster_.students. TakeKey and TakeSecond record it
    // before the student is there, so from here on the row must be pushed, even with problems, or
    // later lookups would find the wrong student.
    const std::size_t index = roster_.students.size();
    bool good = TakeKey("name", student.name, index, row.line);
    if (!student.id.empty()) {
      // The call stands before good so that it is made even after the name was refused; one row
      // can then report both.
      good = TakeKey("id", student.id, index, row.line) && good;
    }
    if (roster_.second_column != kNoColumn) {
      good = TakeSecond(student, row.fields[roster_.second_column]) && good;
    }
    // When good is false the row already has its problem, so a second that could not be taken is
    // not called missing as well.
    if (use_ == RosterUse::kGrade && !student.has_second && good) {
      Report(row.line, "no second for " + QuotedField(student.name) +
                           " (doe-sim-class assign gives one)");
    }
    roster_.students.push_back(std::move(student));
    return true;
  }

  // Once the rows have run out.
  void Finish(const TableReader& table, bool header) {
    // The reader's error goes first: a table that broke off before its first row would otherwise
    // be called empty.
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
    // Past the limit only the count grows, which bounds the memory but still gives the full number
    // of problems.
    if (roster_.problems.size() < kKeptRosterProblems) {
      roster_.problems.push_back({line, std::move(message)});
    }
    ++roster_.problem_count;
    return false;
  }

 private:
  // A name or id already taken: which, as written, and where.
  struct Taken {
    const char* kind;
    std::string text;
    long line;
    std::size_t student;
  };

  // Takes a student's name or id, which no other student's may stand for
  // in a path; returns false with a problem when it cannot be taken.
  bool TakeKey(const char* kind, const std::string& text, std::size_t student,
               long line) {
    const std::string what = std::string("the ") + kind + " ";
    if (text.empty()) return Report(line, what + "is empty");
    // Tested before the messages below, which quote the text and so need it to be valid UTF-8.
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
    const std::string form = StudentNames::Form(text);
    if (form.empty()) {
      return Report(line, what + QuotedField(text) +
                              " has no letter or digit, only spaces and "
                              "punctuation");
    }
    // Names and ids share one map, so a student's name can clash with another's id. The first
    // holder keeps the form; later claimants are reported against it and not recorded.
    const auto found = taken_.find(form);
    if (found == taken_.end()) {
      taken_.emplace(form, Taken{kind, text, line, student});
      return true;
    }
    const Taken& other = found->second;
    if (other.student == student) return true;  // a name that is its id
    // The same text of the same kind is a plain duplicate. Two spellings with one form, or a name
    // against an id, get the message below, which shows both.
    if (other.text == text && std::strcmp(other.kind, kind) == 0) {
      return Report(line, what + QuotedField(text) + " is also on line " +
                              std::to_string(other.line));
    }
    return Report(line, what + QuotedField(text) +
                            " is the same in a path as the " + other.kind +
                            " " + QuotedField(other.text) + " on line " +
                            std::to_string(other.line));
  }

  // An empty field is no problem here: has_second stays false, for AssignSeconds to fill in.
  bool TakeSecond(Student& student, const std::string& text) {
    if (text.empty()) return true;
    if (!ParseSecond(text, student.second)) {
      return Report(student.line,
                    "the second " + QuotedField(text) +
                        " is not a whole number from 0 to 9007199254740992 "
                        "(2^53)");
    }
    // The noise is seeded with 32 bits, so different seconds can draw alike: 5 and 4294967301
    // (2^32 + 5) both give seed 5.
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
    seeds_.emplace(seed, roster_.students.size());
    student.has_second = true;
    return true;
  }

  Roster& roster_;
  RosterUse use_;
  std::size_t bytes_ = 0;
  std::unordered_map<std::string, Taken> taken_;
  std::unordered_map<std::uint32_t, std::size_t> seeds_;
};

}  // namespace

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
      stopped = !reading.TakeHeader(row);
    } else {
      stopped = !reading.TakeStudent(row);
    }
  }
  // After a stop the cause is already reported, and the rows have not run out, so Finish would
  // have nothing true to add.
  if (!stopped) reading.Finish(table, header);
  if (table.Separator() != '\0') roster.separator = table.Separator();
  roster.byte_order_mark = bytes.BeganWithMark();
  return roster;
}

void AssignSeconds(
    Roster& roster, std::uint64_t now,
    const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& draw) {
  // At a now of 40,000,000 the span is 8,464,000 to 39,999,999, the year just before it. A now of
  // a year or less gives 0 to 31,535,999 instead, as the unsigned subtraction would wrap.
  now = std::min(now, kMaxSecond);
  const std::uint64_t first = now > kYear ? now - kYear : 0;
  const std::uint64_t last = first + kYear - 1;
  std::unordered_map<std::uint32_t, bool> seeds;
  // Every second already given is entered before any is drawn; otherwise a draw could take the
  // seed of a student further down.
  for (const Student& student : roster.students) {
    if (student.has_second) {
      seeds[static_cast<std::uint32_t>(student.second)] = true;
    }
  }
  for (Student& student : roster.students) {
    if (student.has_second) continue;
    std::uint64_t second = draw(first, last);
    // emplace fails when the seed is taken, and then another second is drawn. The span is shorter
    // than 2^32, so no two of its seconds share a seed.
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
    // Unsigned, since a negative char would index outside kHex. Each byte is encoded by itself: a
    // space becomes %20, and a two-byte é becomes %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

// Only the name is encoded: page "p.html", second 5 and name "Ann Lee" give
// "p.html#second=5&name=Ann%20Lee".
std::string Link(const std::string& page, std::uint64_t second,
                 const std::string& name) {
  return page + "#second=" + std::to_string(second) +
         "&name=" + PercentEncode(name);
}

std::string AssignedRoster(const Roster& roster, const std::string& page,
                           LinkPages pages) {
  std::vector<std::string> header = roster.header;
  std::size_t second_column = roster.second_column;
  std::size_t link_column = roster.link_column;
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
  for (const Student& student : roster.students) {
    std::vector<std::string> fields = student.fields;
    // Makes room, as empty fields, for the columns added to the header, so that the two
    // assignments below stay in range.
    fields.resize(header.size());
    std::string own_page = page;
    // Asks roster.link_column, not link_column, which by now is set even when the roster had no
    // such column to read from.
    if (pages == LinkPages::kKeep && roster.link_column != kNoColumn) {
      const std::string& link = student.fields[roster.link_column];
      // A link without '#' is taken whole, since find then returns npos. An empty one, or one that
      // starts with '#', leaves the page given by the caller.
      const std::string before = link.substr(0, link.find('#'));
      if (!before.empty()) own_page = before;
    }
    fields[second_column] = std::to_string(student.second);
    fields[link_column] = Link(own_page, student.second, student.name);
    text += SpreadsheetTextLine(fields, roster.separator);
  }
  return text;
}
