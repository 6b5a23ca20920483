// A class of students: a roster read from a table, a clock second and a
// link to the web page of each student's own, and results files handed in
// graded against the roster: whose each file is, by its path or by its
// runs, whether its runs are genuine, and whether they hold a design.

#ifndef DOE_SIM_CLASS_H_
#define DOE_SIM_CLASS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check.h"
#include "run.h"
#include "table.h"

// The most students a roster may have, and the most bytes its fields may
// take together; a larger roster is refused rather than held.
constexpr std::size_t kMaxStudents = 100000;
constexpr std::size_t kMaxRosterBytes = std::size_t{64} << 20;  // 64 MiB

// The most problems a roster reading keeps; the rest are only counted.
constexpr std::size_t kKeptRosterProblems = 10;

// No such column in a roster's header.
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// One student: a row of the roster.
struct Student {
  long line = 0;                    // the line the row starts on
  std::vector<std::string> fields;  // one per column of the header
  std::string name;
  std::string id;  // "" when the roster has no id column, or none here
  bool has_second = false;
  std::uint64_t second = 0;
};

// A reason a roster cannot be used, and the line it is reported on (0 for
// the roster as a whole).
struct RosterProblem {
  long line = 0;
  std::string message;
};

// What a roster is read for: assign gives a second to a student without
// one; grade needs every student's.
enum class RosterUse { kAssign, kGrade };

// A roster as read, with what stops it from being used.
struct Roster {
  std::vector<std::string> header;
  long header_line = 0;
  char separator = ',';         // the table's: ',', ';' or '\t'
  bool byte_order_mark = false;  // the table began with a UTF-8 one
  std::size_t name_column = kNoColumn;
  std::size_t id_column = kNoColumn;
  std::size_t second_column = kNoColumn;
  std::size_t link_column = kNoColumn;
  std::vector<Student> students;  // in the roster's order
  // The first kKeptRosterProblems problems, in the order of the lines, and
  // how many there are in all.
  std::vector<RosterProblem> problems;
  std::size_t problem_count = 0;
};

// Reads a roster: a table (see TableReader) whose header names a column
// name, and maybe columns id, second and link (names in any case); other
// columns are kept as they are. Each row after the header is a student.
// The roster can be used when it has no problems; then it has at least
// one student.
//
// Each problem is reported with its line: a table that cannot be read, a
// header without a name column or naming name, id, second or link twice
// (the rest is then not read), a row with another number of fields than
// the header, an empty name, a name or id that is not UTF-8 text, a name
// or id that stands for the same student as another's in a path (see
// StudentNames), a second that ParseSecond does not take, a second whose
// low 32 bits (the noise it draws) are another's, more than kMaxStudents
// students or kMaxRosterBytes bytes (the rest is then not read), and no
// students at all (line 0). For kGrade, a roster without a second
// column, or a student without a second, is a problem too.
Roster ReadRoster(ByteSource& in, RosterUse use);

// Gives every student of roster without a second one of their own: drawn
// by draw(first, last), a uniformly random whole number from first to
// last, among the seconds of the year before now (the 365 days of
// seconds that end one second before now, or the first 365 days when now
// is earlier; now is taken as at most kMaxSecond), drawn again until its
// low 32 bits are no other student's. Students with a second keep it.
void AssignSeconds(
    Roster& roster, std::uint64_t now,
    const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& draw);

// Returns text with every byte but the letters A to Z and a to z, the
// digits and - . _ ~ written as %XX (two upper-case hexadecimal digits),
// as a link's fragment may hold it: "Zoë Li" gives "Zo%C3%AB%20Li".
std::string PercentEncode(const std::string& text);

// The link that opens page pinned to second, naming the student:
// page#second=N&name=NAME, NAME percent-encoded.
std::string Link(const std::string& page, std::uint64_t second,
                 const std::string& name);

// One row of a table written as CSV with separator, ending with a line
// end ("\n"): a field is quoted, its quotes doubled, when it holds a
// comma, semicolon, tab, quote or line end, or begins or ends with a
// space, so that TableReader reads back the same fields and finds the
// same separator.
std::string TableLine(const std::vector<std::string>& fields, char separator);

// The roster as doe-sim-class assign writes it: its header and rows with
// a column second and a column link filled in (added at the end of each
// row where the roster has none), links to page; with the roster's
// separator, and its byte-order mark if it had one. Every student must
// have a second.
std::string AssignedRoster(const Roster& roster, const std::string& page);

// Students found by name, or by id, in the path of a file handed in.
//
// A name (or id) is in a path when it is there with ASCII letters in
// either case (other bytes, UTF-8 letters beyond ASCII among them, must
// be the same bytes: "Élodie" is not in "élodie.csv"), where each run of
// spaces, tabs, underscores, hyphens and dots in the name stands for any
// such run in the path ("Ann Lee" is in "ann_lee.csv" and "Ann-Lee.csv"),
// and with no letter or digit right before or after it: no ASCII letter
// or digit, nor any byte beyond ASCII. "Ann" is in "ann_1.csv" and
// "x/Ann/doe-sim-1.csv" but not in "Joanne.csv", "ann2.csv" or "Anné".
// The doe-sim of doe-sim-SECOND (any case), as the web page names its
// files, names nobody: "Sim" is not in "doe-sim-1797327000.csv".
class StudentNames {
 public:
  explicit StudentNames(const std::vector<Student>& students);

  // The index of the student path names, or -1 for none. A name or id
  // found inside a longer one found at the same place ("Ann" inside "Ann
  // Lee") does not count; of two or more students, the one named first
  // (leftmost in path) is the one, as a course site puts the name of the
  // student who handed a file in before the name the student gave it.
  long NamedIn(const std::string& path) const;

  // The form of text that a path is searched for: ASCII letters in lower
  // case, each run of spaces, tabs, underscores, hyphens and dots one
  // space, none at either end. Two names (or ids) with the same form
  // cannot be told apart.
  static std::string Form(const std::string& text);

 private:
  struct Key {
    std::string form;
    long student;
  };
  std::vector<Key> keys_;
};

// Whether the runs of a results table (see CheckResults) hold every row
// of design in order, each at least replicates times: experiment i runs
// row i of design, with at least replicates replicates, for every row.
// Runs after them do not matter. Returns "yes", or the first thing that is
// missing: "experiment 3 is 30, -5, 37, -3, not row 3 of the design (20,
// 0, 95, -7)", "experiment 4 has 2 of the 3 replicates", "rows 6 to 9 of
// the 9 are missing". The table is taken to be results in run order, as a
// genuine one is; reading stops at a row that is not. Holds one row at a
// time.
std::string Completeness(ByteSource& in,
                         const std::vector<Configuration>& design,
                         long replicates);

// Where a grading gets the bytes of a file handed in.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Hands the bytes of the file at path, from the start, to read. Returns
  // "" when they were all read as they came, or else why not ("cannot
  // open it: No such file or directory", "cannot read it: Is a
  // directory"); what read made of them is then worth nothing.
  virtual std::string Read(const std::string& path,
                           const std::function<void(ByteSource&)>& read) = 0;
};

// What a grading says about a file, or a student without one.
enum class Finding {
  kGenuine,     // the student's own runs, as simulated at their second
  kOthersData,  // runs as simulated at other students' seconds
  kNotGenuine,  // a run differs from the one at the student's second
  kNotChecked,  // the file cannot be read as results
  kNoFile,      // no file is the student's
};

// One row of grades, each field as it is written.
struct GradeRow {
  std::string name;    // the student's; "" for a file that is no student's
  std::string second;  // the one checked against; "" for none
  std::string file;    // its path; "" for no file
  std::string verdict;
  std::string runs;
  std::string complete;  // "yes", what is missing, or ""
  Finding finding = Finding::kNoFile;
};

// A class graded.
struct Grades {
  // A row per student, in the roster's order, then a row per file not in
  // them, in the order of paths.
  std::vector<GradeRow> rows;
  // Whether every student has a genuine file of their own, complete when
  // a design is given.
  bool passed = false;
};

// Grades the files at paths against roster, whose students all have
// seconds; with design not null, says whether each file whose runs are
// genuine holds it (see Completeness).
//
// A file is the student's named in its path (see StudentNames); else the
// student's at whose second its runs are genuine (CheckResults), the
// first in the roster if several; else the student's whose second
// doe-sim-SECOND in its name gives (see SecondInName); else no student's.
// Its runs are checked at the student's second: genuine; or else as
// simulated at other students' seconds (kOthersData, naming them); or else
// not genuine, with the first run that differs at the student's second
// (and whether the runs are genuine at the second in its name); or cannot
// be checked, with the line and why.
//
// A student's row gives the best of their files: genuine and complete,
// then genuine, other students' data, not genuine, cannot be checked;
// among equals the one with more genuine runs, then the first in paths.
// Their other files follow the students' rows, with their name; then the
// files that are no student's, each checked at the second in its name.
// Reseeds the noise source.
Grades GradeClass(const Roster& roster, const std::vector<std::string>& paths,
                  const std::vector<Configuration>* design, long replicates,
                  FileReader& files);

// grades as CSV: the header name,second,file,verdict,runs,complete and a
// line per row, separated by separator (see TableLine), after a UTF-8
// byte-order mark when byte_order_mark is set.
std::string GradesTable(const Grades& grades, char separator,
                        bool byte_order_mark);

#endif  // DOE_SIM_CLASS_H_
