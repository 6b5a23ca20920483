/*
 * Reads a class roster, gives its students a second and a page link, and grades results files
 * against it. ReadRoster feeds table rows to RosterReading, which gathers students and problems;
 * AssignSeconds then fills in the seconds that AssignedRoster writes out, so it has to run first.
 * GradeClass has a Grader place each file with a student, check its runs and look for missing
 * rows, and then picks the best file of each student. Clashes in the roster and names in paths are
 * both judged on the form StudentNames::Form gives, so the two agree on which names are the same.
 */
#include "class.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

#include "check.h"
#include "factors.h"
#include "format.h"
#include "run.h"
#include "table.h"

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
// A field of the roster is counted as this many bytes more than its own.
constexpr std::size_t kFieldCost = 32;
// 31,536,000 seconds: the width of the span AssignSeconds draws from.
constexpr std::uint64_t kYear = std::uint64_t{365} * 24 * 60 * 60;

// The bytes of another source, with whether they began with a UTF-8
// byte-order mark.
class WatchedBytes : public ByteSource {
 public:
  // Keeps a reference, so the wrapped source must outlive this object.
  explicit WatchedBytes(ByteSource& in) : in_(in) {}
  std::size_t Read(char* buffer, std::size_t room) override {
    const std::size_t size = in_.Read(buffer, room);
    // seen_ carries over from call to call, so the first three bytes are caught even when they
    // arrive in several short reads.
    for (std::size_t i = 0; i < size && seen_ < 3; ++i) start_[seen_++] = buffer[i];
    return size;
  }
  // Means something only after reading has begun; a source of fewer than three bytes has no mark.
  bool BeganWithMark() const {
    return seen_ == 3 && std::memcmp(start_, kByteOrderMark, 3) == 0;
  }

 private:
  ByteSource& in_;
  char start_[3] = {};
  std::size_t seen_ = 0;
};

// Changes ASCII capitals alone, whatever the locale, so the bytes of a UTF-8 character beyond
// ASCII pass through unharmed.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The result is as long as text, byte for byte, so a position found in one holds in the other;
// WithoutMarks relies on it.
std::string AsciiLower(const std::string& text) {
  std::string lower = text;
  std::transform(text.begin(), text.end(), lower.begin(),
                 [](char c) { return AsciiLower(c); });
  return lower;
}

// Whether c is part of a word for a name in a path: an ASCII letter or
// digit, or a byte of a character beyond ASCII.
bool IsWordByte(char c) {
  // A plain char may be signed, and then a byte from 0x80 up would compare as negative.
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
  // A word may not begin in the middle of another: "ann" is not found in "joann.csv".
  if (start > 0 && IsWordByte(path[start - 1])) return false;
  std::size_t at = start;
  for (const char c : form) {
    if (at == path.size()) return false;
    // One space of the form stands for a run of one or more gaps, so "ann lee" matches
    // "Ann_-_Lee". A slash is no gap, so a name does not reach across directories: "ann/lee.csv"
    // does not hold "ann lee".
    if (c == ' ') {
      if (!IsGap(path[at])) return false;
      while (at < path.size() && IsGap(path[at])) ++at;
    } else if (AsciiLower(path[at++]) != c) {
      return false;
    }
  }
  // Nor may it end in the middle of one: "ann" is not found in "anna.csv". end is stored only
  // after this last test.
  if (at < path.size() && IsWordByte(path[at])) return false;
  end = at;
  return true;
}

// path with the doe-sim of each doe-sim-SECOND in it, as the web page
// names its files, made slashes: those words name nobody.
std::string WithoutMarks(const std::string& path) {
  static const std::string kMark = "doe-sim-";
  std::string searched = path;
  // The search is in the lowered copy, so "DOE-SIM-5" counts as a mark too.
  const std::string lower = AsciiLower(path);
  for (std::size_t at = lower.find(kMark); at != std::string::npos;
       at = lower.find(kMark, at + 1)) {
    const std::size_t next = at + kMark.size();
    // Without a digit after it the mark is left alone, and its words can still match a student's
    // name.
    if (next < path.size() && path[next] >= '0' && path[next] <= '9') {
      // Seven characters give way to seven slashes, so the length stays and positions in the
      // result are positions in path. "doe-sim-17.csv" becomes "///////-17.csv"; a slash is
      // neither a word byte nor a gap, so a student named Sim is not found there.
      searched.replace(at, kMark.size() - 1, kMark.size() - 1, '/');
    }
  }
  return searched;
}

// Whether text is UTF-8: no byte sequence that encodes no character, an
// overlong form, a surrogate or a value beyond U+10FFFF.
bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // more is the number of continuation bytes, value the code point built up so far, and least
    // the smallest value that needs this length; a smaller one is an overlong form.
    std::size_t more = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      more = 1, value = lead & 0x1FU, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, value = lead & 0x0FU, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, value = lead & 0x07U, least = 0x10000;
    } else {
      // A continuation byte with no lead before it, or a lead from 0xF8 up.
      return false;
    }
    for (std::size_t k = 1; k <= more; ++k) {
      // The text ends inside a character.
      if (i + k == text.size()) return false;
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts with value 3 and becomes 3 * 64 + 0x29
      // = 0xE9.
      value = (value << 6) | (next & 0x3FU);
    }
    // C0 80 decodes to 0, which is under least (0x80), and so is refused here rather than by its
    // lead byte.
    if (value < least || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

std::string Quoted(const std::string& text) { return '"' + text + '"'; }

std::string Number(double value) {
  char text[kPerformanceSize];
  // FormatPerformance's result is taken as the length of the text, so the buffer need not end in a
  // null character.
  return std::string(text, FormatPerformance(value, text));
}

// A performance as doe-sim prints it, read back: what a file's must equal.
double Printed(double performance) {
  // The simulated value has more digits than its printed form, so the two are brought to the same
  // rounding before FirstRuns compares them for equality.
  double printed = 0;
  ParseNumber(Number(performance), ',', printed);
  return printed;
}

std::string Levels(const Configuration& configuration) {
  return Number(configuration[0]) + ", " + Number(configuration[1]) + ", " +
         Number(configuration[2]) + ", " + Number(configuration[3]);
}

// Reads the first six fields of a run's row, experiment to D, as
// numbers; returns false when the row is not a run.
bool ReadNumbers(const TableRow& row, char separator, double (&numbers)[6]) {
  // The seventh field, the performance, must be there but is not read: whether it is genuine was
  // settled before completeness is asked about.
  if (row.fields.size() != 7) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!ParseNumber(row.fields[i], separator, numbers[i])) return false;
  }
  return true;
}

// The runs of a results table held against a design's rows, a run at a
// time.
class DesignRuns {
 public:
  // The design is held by reference and must outlive this object.
  DesignRuns(const std::vector<Configuration>& design, long replicates)
      : design_(design), replicates_(replicates) {}

  // Takes a run: experiment, replicate and the levels A to D. Returns
  // false once nothing more matters: the runs are out of order, or an
  // experiment misses something (Missing() says what), or every row has
  // been run (Done() is their number).
  bool Take(const double (&numbers)[6]) {
    // The next replicate of the experiment under way. Its levels are not compared again;
    // configuration_ keeps those of the experiment's first run.
    if (numbers[0] == static_cast<double>(experiment_) &&
        numbers[1] == static_cast<double>(count_) + 1) {
      ++count_;
      return true;
    }
    // Otherwise the run has to open the next experiment with replicate 1; anything else is out of
    // order and ends the count.
    if (numbers[0] != static_cast<double>(experiment_ + 1) || numbers[1] != 1) {
      return false;
    }
    // How many replicates an experiment has is known only when the next one starts, so the
    // previous one is judged here, before its count is overwritten.
    if (!Judge()) return false;
    // The design's last row has just been judged and found full, so runs after it are extra and do
    // not count against the file.
    if (experiment_ == design_.size()) {
      done_ = true;
      return false;
    }
    ++experiment_;
    count_ = 1;
    std::copy(numbers + 2, numbers + 6, configuration_.begin());
    return true;
  }

  // What the last experiment taken misses; "" for nothing.
  const std::string& Missing() {
    // No later run closed the last experiment, so it is judged now. This is why Completeness asks
    // for Missing() before it uses Done().
    if (!done_ && missing_.empty()) Judge();
    return missing_;
  }

  // How many experiments were taken: when Missing() is empty, each ran
  // its row in full.
  std::uint64_t Done() const { return experiment_; }

 private:
  // Whether the experiment taken holds its row; stores what it misses.
  bool Judge() {
    // With no experiment taken there is nothing to hold against a row, and experiment_ - 1 would
    // wrap around.
    if (experiment_ == 0 || experiment_ > design_.size()) return true;
    const Configuration& row = design_[experiment_ - 1];
    const std::string e = std::to_string(experiment_);
    // The order matters: wrong levels are reported ahead of missing replicates. Levels must be
    // exactly equal, and replicates beyond the number asked for are accepted.
    if (configuration_ != row) {
      missing_ = "experiment " + e + " is " + Levels(configuration_) +
                 ", not row " + e + " of the design (" + Levels(row) + ")";
    } else if (count_ < replicates_) {
      missing_ = "experiment " + e + " has " + std::to_string(count_) +
                 " of the " + std::to_string(replicates_) + " replicates";
    }
    return missing_.empty();
  }

  const std::vector<Configuration>& design_;
  long replicates_;
  std::uint64_t experiment_ = 0;  // the experiment taken
  long count_ = 0;                // its replicates so far
  Configuration configuration_{};
  std::string missing_;
  bool done_ = false;
};

// Reads a roster's rows into a Roster, with its problems.
class RosterReading {
 public:
  // Fills the caller's roster in place, so that must outlive this object. The calls go TakeHeader,
  // then TakeStudent for each row, then Finish if neither of them stopped the reading.
  RosterReading(Roster& roster, RosterUse use) : roster_(roster), use_(use) {}

  // Takes the header; returns false when the rest cannot be read.
  bool TakeHeader(const TableRow& row) {
    // Kept as written, since AssignedRoster writes the header back; the lowered copies below serve
    // for matching alone.
    roster_.header = row.fields;
    roster_.header_line = row.line;
    const char* const names[] = {"name", "id", "second", "link"};
    std::size_t* const columns[] = {&roster_.name_column, &roster_.id_column,
                                    &roster_.second_column,
                                    &roster_.link_column};
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      const std::string field = AsciiLower(row.fields[i]);
      for (std::size_t c = 0; c < 4; ++c) {
        if (field != names[c]) continue;
        // A second column of the same name would leave it open which one counts, so the reading
        // stops. Columns are numbered from 1 in the message.
        if (*columns[c] != kNoColumn) {
          return Problem(row.line, std::string("the header has two columns ") +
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
        listed += (listed.empty() ? "" : ", ") + Quoted(field);
      }
      return Problem(row.line, "the header has no column name (its columns: " +
                                   listed + ")");
    }
    // Grading needs each student's second; for assigning, the column may be missing and
    // AssignedRoster adds it.
    if (use_ == RosterUse::kGrade && roster_.second_column == kNoColumn) {
      return Problem(row.line,
                     "the header has no column second: grade the roster "
                     "doe-sim-class assign wrote");
    }
    return true;
  }

  // Takes a student's row; returns false when the rest cannot be read.
  bool TakeStudent(const TableRow& row) {
    // Tested before the student is added, so a roster of exactly kMaxStudents is accepted and the
    // next row is refused.
    if (roster_.students.size() == kMaxStudents) {
      return Problem(row.line, "the roster has more than " +
                                   std::to_string(kMaxStudents) + " students");
    }
    // The flat cost per field makes rows of many empty fields count too: "Ann", "7" and "" come to
    // 3 + 1 + 0 + 3 * 32 = 100 bytes. The sum runs over all rows, including those refused below.
    bytes_ = std::accumulate(row.fields.begin(), row.fields.end(), bytes_,
                             [](std::size_t sum, const std::string& field) {
                               return sum + field.size() + kFieldCost;
                             });
    if (bytes_ > kMaxRosterBytes) {
      return Problem(row.line, "the roster is larger than " +
                                   std::to_string(kMaxRosterBytes >> 20) +
                                   " MiB");
    }
    if (row.fields.size() != roster_.header.size()) {
      Problem(row.line, "the row has " + std::to_string(row.fields.size()) +
                            " fields, the header " +
                            std::to_string(roster_.header.size()));
      // The row is dropped but reading goes on, so that one pass can report the problems of later
      // rows as well. Each student kept therefore has exactly as many fields as the header.
      return true;
    }
    Student student;
    student.line = row.line;
    student.fields = row.fields;
    student.name = row.fields[roster_.name_column];
    if (roster_.id_column != kNoColumn) {
      student.id = row.fields[roster_.id_column];
    }
    // The place this student will have once pushed; taken_ and seeds_ store it.
    const std::size_t index = roster_.students.size();
    bool good = TakeKey("name", student.name, index, row.line);
    if (!student.id.empty()) {
      // The call stands before "&& good" so that it is made even after an earlier failure; the
      // other way round, a bad name would hide a bad id.
      good = TakeKey("id", student.id, index, row.line) && good;
    }
    if (roster_.second_column != kNoColumn) {
      good = TakeSecond(student, row.fields[roster_.second_column]) && good;
    }
    // Said only when the row has no other problem, so that an unreadable second is not reported a
    // second time as a missing one.
    if (use_ == RosterUse::kGrade && !student.has_second && good) {
      Problem(row.line, "no second for " + Quoted(student.name) +
                            " (doe-sim-class assign gives one)");
    }
    // Pushed even when the row has a problem: the indexes already stored in taken_ and seeds_ must
    // point at this student.
    roster_.students.push_back(std::move(student));
    return true;
  }

  // Once the rows have run out.
  void Finish(const TableReader& table, bool header) {
    // A read error comes first, because an empty or short roster may be just its result.
    if (!table.Error().empty()) {
      Problem(table.ErrorLine(), table.Error());
    } else if (header) {
      Problem(0, "the roster is empty: it needs a header with a column name");
    } else if (roster_.students.empty()) {
      Problem(0, "no students in the roster, only its header");
    }
  }

  // Records a problem; returns false.
  bool Problem(long line, std::string message) {
    // Messages beyond the limit are dropped but still counted, so problem_count can be larger than
    // problems.size().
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
    if (text.empty()) return Problem(line, what + "is empty");
    if (!IsUtf8(text)) {
      return Problem(line, what + "is not UTF-8 text (save the roster as "
                                  "CSV UTF-8)");
    }
    // Two texts with the same form match the same places in a path, so "Ann-Lee" and "ann lee"
    // cannot both be taken.
    const std::string form = StudentNames::Form(text);
    // Only gap characters, as in "- .", leave an empty form.
    if (form.empty()) {
      return Problem(line, what + Quoted(text) +
                               " has no letter or digit, only spaces and "
                               "punctuation");
    }
    const auto found = taken_.find(form);
    if (found == taken_.end()) {
      // The text is kept beside its form so that a later clash can quote it as it was written.
      taken_.emplace(form, Taken{kind, text, line, student});
      return true;
    }
    const Taken& other = found->second;
    if (other.student == student) return true;  // a name that is its id
    // The same kind and the same spelling is a plain duplicate; a different spelling, or a name
    // that clashes with an id, gets the longer message that quotes both.
    if (other.text == text && std::strcmp(other.kind, kind) == 0) {
      return Problem(line, what + Quoted(text) + " is also on line " +
                               std::to_string(other.line));
    }
    return Problem(line, what + Quoted(text) + " is the same in a path as the " +
                             other.kind + " " + Quoted(other.text) +
                             " on line " + std::to_string(other.line));
  }

  bool TakeSecond(Student& student, const std::string& text) {
    // An empty field is no problem here: has_second stays false, AssignSeconds can fill it in, and
    // TakeStudent complains when grading.
    if (text.empty()) return true;
    if (!ParseSecond(text, student.second)) {
      return Problem(student.line,
                     "the second " + Quoted(text) +
                         " is not a whole number from 0 to 9007199254740992 "
                         "(2^53)");
    }
    // Seconds that differ by a multiple of 2^32 give the same noise: 5 and 4294967301 both seed
    // with 5, and the two students' runs could not be told apart.
    const auto seed = static_cast<std::uint32_t>(student.second);
    const auto found = seeds_.find(seed);
    if (found != seeds_.end()) {
      // The index is in range, because the student that stored it was pushed before this row was
      // taken.
      const Student& other = roster_.students[found->second];
      if (other.second == student.second) {
        return Problem(student.line, "the second " + text +
                                         " is also on line " +
                                         std::to_string(other.line));
      }
      return Problem(student.line,
                     "the second " + text + " draws the same noise as " +
                         std::to_string(other.second) + " on line " +
                         std::to_string(other.line) +
                         " (the same low 32 bits)");
    }
    // The student is not pushed yet, so the present size is the index it is about to get.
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

bool NeedsQuotes(const std::string& field) {
  // All three separators call for quotes, whichever one the table uses, so no field can look like
  // a separator to a reader that has to work out which it is.
  if (field.find_first_of(",;\t\"\r\n") != std::string::npos) return true;
  // Spaces at either end are quoted so that a reader that trims bare fields does not lose them.
  return !field.empty() && (field.front() == ' ' || field.back() == ' ');
}

// The first run of a results table: its configuration and performance,
// read as CheckResults reads them.
struct FirstRun {
  bool found = false;
  Configuration configuration{};
  double performance = 0;
};

// found stays false when there is no second row, when that row has not seven fields, or when a
// level or the performance does not fit. Grade then skips the search among the students.
FirstRun ReadFirstRun(ByteSource& in) {
  TableReader table(in);
  TableRow row;
  FirstRun first;
  // The first Next takes the header, the second the first run.
  if (!table.Next(row) || !table.Next(row) || row.fields.size() != 7) {
    return first;
  }
  const double (*const levels[4])[3] = {&A, &B, &C, &D};
  for (int f = 0; f < 4; ++f) {
    // Numbers are read with the separator the table was found to use, and a level that is not one
    // of its factor's three is refused before anything is simulated.
    if (!ParseNumber(row.fields[2 + f], table.Separator(),
                     first.configuration[f]) ||
        !IsOneOf(first.configuration[f], *levels[f])) {
      return first;
    }
  }
  first.found =
      ParseNumber(row.fields[6], table.Separator(), first.performance);
  return first;
}

// The first run of each configuration at each student's second, worked
// out as it is asked for.
class FirstRuns {
 public:
  // Holds a reference to the students, whose seconds must not change afterwards: the cached runs
  // would no longer fit them.
  explicit FirstRuns(const std::vector<Student>& students)
      : students_(students) {}

  // The students at whose second the first run of configuration prints
  // performance, in the roster's order.
  std::vector<long> Giving(const Configuration& configuration,
                           double performance) {
    auto known = runs_.find(configuration);
    // A new configuration costs one simulated run per student; files that start with the same
    // configuration share the result, which spares checking every file in full at every second.
    if (known == runs_.end()) {
      std::vector<std::pair<double, long>> runs;
      runs.reserve(students_.size());
      for (std::size_t s = 0; s < students_.size(); ++s) {
        // The generator is reseeded before each run, so that ObserveRun gives the first run of
        // that student's second and not a later draw.
        SeedNoiseWith(static_cast<std::uint32_t>(students_[s].second));
        runs.emplace_back(Printed(ObserveRun(configuration)),
                          static_cast<long>(s));
      }
      // Sorted by performance, then by student, which the binary search below needs.
      std::sort(runs.begin(), runs.end());
      known = runs_.emplace(configuration, std::move(runs)).first;
    }
    const std::vector<std::pair<double, long>>& runs = known->second;
    auto at = std::lower_bound(
        runs.begin(), runs.end(), performance,
        [](const std::pair<double, long>& run, double value) {
          return run.first < value;
        });
    std::vector<long> giving;
    // Several students can print the same first performance, so this gives candidates; Grade
    // confirms each with a full check.
    for (; at != runs.end() && at->first == performance; ++at) {
      giving.push_back(at->second);
    }
    std::sort(giving.begin(), giving.end());
    return giving;
  }

 private:
  const std::vector<Student>& students_;
  std::map<Configuration, std::vector<std::pair<double, long>>> runs_;
};

// What a grading found of one file.
struct FileGrade {
  std::size_t order = 0;  // its place among the paths
  long student = -1;      // whose it is; -1 for no student's
  Finding finding = Finding::kNotChecked;
  Verdict verdict;            // at the second it was checked against
  std::string note;           // said after a verdict of not genuine
  std::vector<long> holders;  // kOthersData: at whose seconds it is
  bool has_second = false;    // no student's: the second in its name
  std::uint64_t second = 0;
  bool unplaced = false;  // no student's, and no second in its name
  // "yes", or what is missing; empty when completeness was not looked at or the file could not be
  // read for it.
  std::string complete;
};

// Covers what a check at one second can tell. Grade itself sets kOthersData, which takes the
// seconds of the whole class to know.
Finding FindingOf(const Verdict& verdict) {
  switch (verdict.outcome) {
    case Outcome::kGenuine:
      return Finding::kGenuine;
    case Outcome::kDiffers:
      return Finding::kNotGenuine;
    case Outcome::kUnreadable:
      break;
  }
  return Finding::kNotChecked;
}

class Grader {
 public:
  // The roster, the files and the design are held by reference or pointer and must outlive the
  // grader; a null design means that completeness is not asked for.
  Grader(const Roster& roster, const std::vector<Configuration>* design,
         long replicates, FileReader& files)
      : students_(roster.students),
        names_(roster.students),
        first_runs_(roster.students),
        design_(design),
        replicates_(replicates),
        files_(files) {}

  // Collects the students whose second makes the runs genuine, decides whose file it is, and only
  // then gives a finding. The file is read several times through files_, once for each question
  // asked of it.
  FileGrade Grade(const std::string& path, std::size_t order) {
    FileGrade grade;
    grade.order = order;
    FirstRun first;
    if (!files_.Read(path, [&](ByteSource& bytes) {
                 first = ReadFirstRun(bytes);
               }).empty()) {
      // The error is not reported here; the CheckAt that follows meets it again and puts it in the
      // verdict.
      first.found = false;
    }
    // The students at whose second the runs are genuine.
    std::vector<long> holders;
    std::vector<Verdict> verdicts;
    if (first.found) {
      for (const long s :
           first_runs_.Giving(first.configuration, first.performance)) {
        Verdict verdict = CheckAt(path, students_[s].second);
        if (verdict.outcome == Outcome::kGenuine) {
          // holders and verdicts grow together, so a position in one serves for the other.
          holders.push_back(s);
          verdicts.push_back(std::move(verdict));
        }
      }
    }
    std::string digits;
    std::uint64_t named = 0;
    const bool has_named =
        SecondInName(path, digits) && ParseSecond(digits, named);

    // A name in the path decides first, then the runs, then the second in the file's name. The
    // path comes before the runs so that a file handed in under one name with another student's
    // runs is shown as such.
    long student = names_.NamedIn(path);
    if (student < 0 && !holders.empty()) student = holders.front();
    if (student < 0 && has_named) student = WithSecond(named);

    if (student >= 0) {
      grade.student = student;
      const auto own = std::find(holders.begin(), holders.end(), student);
      // The student's own second is enough, even if the runs are genuine at others' too.
      if (own != holders.end()) {
        grade.finding = Finding::kGenuine;
        grade.verdict = verdicts[static_cast<std::size_t>(own - holders.begin())];
      } else if (!holders.empty()) {
        // Reached only when the path named the student: one taken from holders would have been
        // found among them just above.
        grade.finding = Finding::kOthersData;
        grade.holders = holders;
        grade.verdict = verdicts.front();
      } else {
        CheckOwn(path, has_named, named, grade);
      }
    } else if (has_named) {
      // The second in the name is no student's. The file is still checked at it, but its row
      // carries no student's name and does not count towards anyone's pass.
      grade.has_second = true;
      grade.second = named;
      grade.verdict = CheckAt(path, named);
      grade.finding = FindingOf(grade.verdict);
    } else if (!first.found) {
      // Not results at all, whatever the second: why, as at any.
      grade.verdict = CheckAt(path, 0);
      grade.finding = FindingOf(grade.verdict);
    } else {
      // The first run reads as a result, but nothing says which second to check it at, so the
      // finding stays kNotChecked.
      grade.unplaced = true;
    }
    TellCompleteness(path, grade);
    return grade;
  }

  // Whether grade's file is a genuine one, complete if need be: a pass.
  bool Passes(const FileGrade& grade) const {
    // An empty complete, from a file that could not be read again, does not pass when a design is
    // given.
    return grade.finding == Finding::kGenuine &&
           (design_ == nullptr || grade.complete == "yes");
  }

  GradeRow Row(const FileGrade& grade, const std::string& path) const {
    GradeRow row;
    row.file = path;
    row.finding = grade.finding;
    if (grade.student >= 0) {
      const Student& student = students_[static_cast<std::size_t>(grade.student)];
      row.name = student.name;
      // The second of the student the file belongs to, even for kOthersData, where the verdict was
      // reached at another's.
      row.second = std::to_string(student.second);
    } else if (grade.has_second) {
      row.second = std::to_string(grade.second);
    }
    row.runs = grade.unplaced ? "" : std::to_string(grade.verdict.matched);
    row.complete = grade.complete;
    const Verdict& verdict = grade.verdict;
    switch (grade.finding) {
      case Finding::kGenuine:
        row.verdict = "genuine";
        break;
      case Finding::kOthersData:
        row.verdict = "another student's data: ";
        for (const long s : grade.holders) {
          // Holders are distinct, so comparing with the first one puts "; " between names and none
          // before the first.
          if (s != grade.holders.front()) row.verdict += "; ";
          row.verdict += students_[static_cast<std::size_t>(s)].name;
        }
        break;
      case Finding::kNotGenuine:
        // As doe-sim-check says it, after the file's name and ": ".
        row.verdict =
            DescribeVerdict(path, verdict).substr(path.size() + 2) + grade.note;
        break;
      case Finding::kNotChecked:
      case Finding::kNoFile:
        if (grade.unplaced) {
          row.verdict =
              "cannot be checked: its path names no student, its runs are "
              "genuine at no student's second, and its name gives no second";
        } else {
          row.verdict = "cannot be checked: ";
          // A line of 0 means that the reason concerns the file as a whole, and no line is named.
          if (verdict.line > 0) {
            row.verdict += "line " + std::to_string(verdict.line) + ": ";
          }
          row.verdict += verdict.reason;
        }
        break;
    }
    return row;
  }

 private:
  Verdict CheckAt(const std::string& path, std::uint64_t second) {
    Verdict verdict;
    const std::string error = files_.Read(path, [&](ByteSource& bytes) {
      verdict = CheckResults(bytes, second);
    });
    if (!error.empty()) verdict = Unreadable(error);
    // Set last, because Unreadable replaces the whole verdict.
    verdict.second = second;
    return verdict;
  }

  // Checks the file at path at the second of grade's student, whose runs
  // are at no student's second; a file not genuine there may be genuine
  // at the second in its name, named.
  void CheckOwn(const std::string& path, bool has_named, std::uint64_t named,
                FileGrade& grade) {
    const std::uint64_t second =
        students_[static_cast<std::size_t>(grade.student)].second;
    grade.verdict = CheckAt(path, second);
    grade.finding = FindingOf(grade.verdict);
    // A second check, made only when the name gives another second. It adds a note and leaves the
    // finding alone: runs genuine at some other second are still not this student's.
    if (grade.finding == Finding::kNotGenuine && has_named &&
        named != second && CheckAt(path, named).outcome == Outcome::kGenuine) {
      grade.note = "; its runs are genuine at second " + std::to_string(named) +
                   ", the one in its name";
    }
  }

  // Says whether the file at path holds the design, when one is given and
  // its runs are genuine.
  void TellCompleteness(const std::string& path, FileGrade& grade) {
    // Rows are worth counting only in genuine runs, whoever's second they are genuine at.
    if (design_ == nullptr || (grade.finding != Finding::kGenuine &&
                               grade.finding != Finding::kOthersData)) {
      return;
    }
    std::string complete;
    if (files_.Read(path, [&](ByteSource& bytes) {
                complete = Completeness(bytes, *design_, replicates_);
              }).empty()) {
      grade.complete = complete;
    }
  }

  // The student whose second is second, or -1.
  long WithSecond(std::uint64_t second) const {
    // Compares whole seconds, not the low 32 bits: a name with 4294967301 does not stand for the
    // student with 5.
    for (std::size_t s = 0; s < students_.size(); ++s) {
      if (students_[s].second == second) return static_cast<long>(s);
    }
    return -1;
  }

  const std::vector<Student>& students_;
  StudentNames names_;
  FirstRuns first_runs_;
  const std::vector<Configuration>* design_;
  long replicates_;
  FileReader& files_;
};

// How good a student's file is: lower is better.
int Rank(const FileGrade& grade, bool passes) {
  // Without a design every genuine file passes, so rank 1 is for genuine files that do not hold
  // the whole design.
  if (passes) return 0;
  switch (grade.finding) {
    case Finding::kGenuine:
      return 1;
    case Finding::kOthersData:
      return 2;
    case Finding::kNotGenuine:
      return 3;
    case Finding::kNotChecked:
    case Finding::kNoFile:
      break;
  }
  return 4;
}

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
  // After a stop, the problem that caused it is already recorded, and Finish would wrongly add
  // that the roster has no students.
  if (!stopped) reading.Finish(table, header);
  // A null character means the reader settled on no separator; the roster then keeps its default.
  if (table.Separator() != '\0') roster.separator = table.Separator();
  // Asked after the reading, since the mark is known only once the first bytes have gone through.
  roster.byte_order_mark = bytes.BeganWithMark();
  return roster;
}

// Fills in the students who have no second and leaves the others alone. draw is called with the
// first and last second of the span and has to vary its result, or the loop for a seed already
// taken would not end.
void AssignSeconds(
    Roster& roster, std::uint64_t now,
    const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& draw) {
  now = std::min(now, kMaxSecond);
  // With now at 40,000,000 the span is 8,464,000 to 39,999,999, the year before now. When now is a
  // year or less the span starts at 0 and is still a full year wide.
  const std::uint64_t first = now > kYear ? now - kYear : 0;
  const std::uint64_t last = first + kYear - 1;
  std::unordered_map<std::uint32_t, bool> seeds;
  // All given seconds are entered before any is drawn, so a draw cannot take the seed of a student
  // further down.
  for (const Student& student : roster.students) {
    if (student.has_second) {
      seeds[static_cast<std::uint32_t>(student.second)] = true;
    }
  }
  for (Student& student : roster.students) {
    if (student.has_second) continue;
    std::uint64_t second = draw(first, last);
    // emplace reports false when the seed is taken, so this both tests the seed and reserves it.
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
    // Unsigned, so that byte >> 4 is an index from 0 to 15 and not a negative one.
    const auto byte = static_cast<unsigned char>(c);
    // Letters, digits and these four marks stand for themselves in a URL; every other byte is
    // written as two hex digits, so a space becomes %20 and the two bytes C3 A9 become %C3%A9.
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

std::string Link(const std::string& page, std::uint64_t second,
                 const std::string& name) {
  // The name is encoded, so an & or # in it cannot end the field early. What follows the # is the
  // URL's fragment, which a browser does not send to the server.
  return page + "#second=" + std::to_string(second) +
         "&name=" + PercentEncode(name);
}

std::string TableLine(const std::vector<std::string>& fields, char separator) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += separator;
    const std::string& field = fields[i];
    if (!NeedsQuotes(field)) {
      line += field;
      continue;
    }
    line += '"';
    for (const char c : field) {
      // A quote inside a quoted field is doubled: the field a"b is written "a""b".
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\n";
}

// Expects every student to have a second already. Columns the roster had are kept in place, and
// missing ones are added at the end, second before link.
std::string AssignedRoster(const Roster& roster, const std::string& page) {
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
  text += TableLine(header, roster.separator);
  for (const Student& student : roster.students) {
    std::vector<std::string> fields = student.fields;
    // Widens the row to the header with empty fields, which makes room for the added columns; the
    // two lines below then overwrite what was there.
    fields.resize(header.size());
    fields[second_column] = std::to_string(student.second);
    fields[link_column] = Link(page, student.second, student.name);
    text += TableLine(fields, roster.separator);
  }
  return text;
}

StudentNames::StudentNames(const std::vector<Student>& students) {
  for (std::size_t s = 0; s < students.size(); ++s) {
    for (const std::string* text : {&students[s].name, &students[s].id}) {
      std::string form = Form(*text);
      // An absent id has no form. An empty key must be kept out, because WordAt would match it at
      // any spot with no word byte on either side.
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
    // A gap becomes one space, and only once another character follows, so gaps at the ends
    // vanish: " Ann-_Lee. " becomes "ann lee".
    if (gap && !form.empty()) form += ' ';
    gap = false;
    form += AsciiLower(c);
  }
  return form;
}

// Gathers every match of every key, drops those that are part of a longer one, and returns the
// student of the leftmost that is left, or -1.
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
  // No match starts this far right, and the searched text is as long as path, so the first name
  // left over is taken.
  std::size_t leftmost = path.size();
  for (const Found& name : found) {
    // In "ann-lee.csv" a student Ann matches 0 to 3 and Ann Lee 0 to 7, so Ann is dropped. The
    // other match must be strictly longer, or each would rule itself out.
    const bool inside = std::any_of(
        found.begin(), found.end(), [&name](const Found& other) {
          return other.start <= name.start && name.end <= other.end &&
                 other.end - other.start > name.end - name.start;
        });
    // Of names that stand apart the leftmost wins, so "bob/ann.csv" is Bob's.
    if (!inside && name.start < leftmost) {
      leftmost = name.start;
      student = name.student;
    }
  }
  return student;
}

// Returns "yes" or a phrase saying what is missing first. Reading stops at the first row that is
// no run or that DesignRuns refuses, and what was taken up to there is judged.
std::string Completeness(ByteSource& in,
                         const std::vector<Configuration>& design,
                         long replicates) {
  const std::uint64_t rows = design.size();
  DesignRuns runs(design, replicates);
  TableReader table(in);
  TableRow row;
  bool header = true;
  double numbers[6] = {};
  while (table.Next(row)) {
    if (header) {
      header = false;
    } else if (!ReadNumbers(row, table.Separator(), numbers) ||
               !runs.Take(numbers)) {
      break;
    }
  }
  // Comes before the count, because Done() also counts a last experiment that is not full.
  if (!runs.Missing().empty()) return runs.Missing();
  const std::uint64_t done = runs.Done();
  if (done == rows) return "yes";
  const std::string all = std::to_string(rows);
  // With 27 rows, 26 done gives "row 27 of 27 is missing", and 20 done gives "rows 21 to 27 of 27
  // are missing".
  if (done + 1 == rows) return "row " + all + " of " + all + " is missing";
  return "rows " + std::to_string(done + 1) + " to " + all + " of " + all +
         " are missing";
}

// Grades the files in the order of paths, then writes one row per student in roster order,
// followed by the files that were nobody's best. passed depends on the students' best files alone.
Grades GradeClass(const Roster& roster, const std::vector<std::string>& paths,
                  const std::vector<Configuration>* design, long replicates,
                  FileReader& files) {
  Grader grader(roster, design, replicates, files);
  std::vector<FileGrade> graded;
  graded.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    graded.push_back(grader.Grade(paths[i], i));
  }

  // Each student's best file.
  std::vector<long> best(roster.students.size(), -1);
  const auto better = [&](const FileGrade& a, const FileGrade& b) {
    const int rank_a = Rank(a, grader.Passes(a));
    const int rank_b = Rank(b, grader.Passes(b));
    if (rank_a != rank_b) return rank_a < rank_b;
    // Between files of equal rank the one with more matching runs wins, and after that the one
    // earlier in paths, so two files never tie.
    if (a.verdict.matched != b.verdict.matched) {
      return a.verdict.matched > b.verdict.matched;
    }
    return a.order < b.order;
  };
  for (std::size_t i = 0; i < graded.size(); ++i) {
    const long s = graded[i].student;
    if (s < 0) continue;
    long& chosen = best[static_cast<std::size_t>(s)];
    if (chosen < 0 ||
        better(graded[i], graded[static_cast<std::size_t>(chosen)])) {
      chosen = static_cast<long>(i);
    }
  }

  Grades grades;
  // Stays true unless some student has no file or a best file that does not pass.
  grades.passed = true;
  std::vector<bool> shown(graded.size(), false);
  for (std::size_t s = 0; s < roster.students.size(); ++s) {
    if (best[s] < 0) {
      GradeRow row;
      row.name = roster.students[s].name;
      row.second = std::to_string(roster.students[s].second);
      row.verdict = "no file";
      grades.rows.push_back(row);
      grades.passed = false;
      continue;
    }
    const auto i = static_cast<std::size_t>(best[s]);
    shown[i] = true;
    grades.rows.push_back(grader.Row(graded[i], paths[i]));
    grades.passed = grades.passed && grader.Passes(graded[i]);
  }
  // These are files of no student and a student's weaker files, in the order of paths; they are
  // listed but do not change passed.
  for (std::size_t i = 0; i < graded.size(); ++i) {
    if (!shown[i]) grades.rows.push_back(grader.Row(graded[i], paths[i]));
  }
  return grades;
}

std::string GradesTable(const Grades& grades, char separator,
                        bool byte_order_mark) {
  std::string text = byte_order_mark ? kByteOrderMark : "";
  // The names must stay in the order of the fields given for each row below.
  text += TableLine({"name", "second", "file", "verdict", "runs", "complete"},
                    separator);
  for (const GradeRow& row : grades.rows) {
    text += TableLine(
        {row.name, row.second, row.file, row.verdict, row.runs, row.complete},
        separator);
  }
  return text;
}
