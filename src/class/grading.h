// Results files handed in, graded against a class's roster: whose each
// file is, by its path or by its runs, whether its runs are genuine, and
// whether they hold a design.

#ifndef DOE_SIM_GRADING_H_
#define DOE_SIM_GRADING_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "class/roster.h"
#include "files/table.h"
#include "run.h"

// Whether the runs of a results table (see CheckResults) hold every
// configuration of design at least replicates times for each row it is
// in, whatever their experiment numbers and order: runs made in a random
// order, or the design run again in passes, hold it as well as runs made
// row by row. Runs of other configurations do not matter. Returns "yes",
// or the configurations that are short, in the design's order, at most
// three of them: "1 of the 9 configurations is short: 30, -5, 37, -3 has
// 2 of its 3 runs", "4 of the 9 configurations are short: 40, -10, 95, -3
// has none of its 3 runs; ...; and 1 more". Reading stops at a row that is
// not a run. Holds one row at a time.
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
  // The student's fields of the roster's other columns (see Grades);
  // none for a file that is no student's.
  std::vector<std::string> kept;
  Finding finding = Finding::kNoFile;
};

// A class graded.
struct Grades {
  // A row per student, in the roster's order; then a row per other file of
  // a student's; then a row per file that is no student's; these two in
  // the order of paths.
  std::vector<GradeRow> rows;
  // The roster's columns but name, second and link, in its order, which
  // follow each row's own: so the grades go back into the gradebook the
  // roster came from.
  std::vector<std::string> kept_header;
  // Whether every student has a genuine file of their own, complete when
  // a design is given.
  bool passed = false;
  // What is to be said of the grading as a whole, as a message: that no
  // file read as results holds runs made at any of the roster's seconds,
  // which a roster that is not the one assigned gives (see
  // kNoRosterRuns).
  std::vector<std::string> warnings;
};

// What Grades::warnings says when files were read as results but none
// begins with runs made at a second of the roster.
inline constexpr char kNoRosterRuns[] =
    "no file holds runs made at a second of the roster: is this the roster "
    "you assigned? (grade with the roster doe-sim-class assign wrote, whose "
    "seconds the students' links give)";

// Grades the files at paths against roster, whose students all have
// seconds; with design not null, says whether each file whose runs are
// genuine holds it (see Completeness).
//
// A file is the student's who handed it in, where its path names one
// beyond doubt (see StudentNames); else the student's at whose second its
// runs are genuine (CheckResults): of several, the one whose second the
// file's name gives (see SecondInName), or else the first in the roster;
// else no student's. The data alone may credit a student, never charge
// one: a verdict that lowers a grade rests on a file the student's path
// names.
// A student's file is checked at the student's second: genuine; or else,
// for a file its path says the student handed in, as simulated at other
// students' seconds (kOthersData, naming them, never complete); or else
// not genuine, with the first run that differs at the student's second
// (and whether the runs are genuine at the second in its name); or cannot
// be checked, with the line and why.
// A file that is no student's says what its data show: the student whose
// runs it begins with, three or more (fewer may be anyone's by chance in
// a large class), before one differs (kNotGenuine, at that student's
// second); else its verdict at the second in its name; else that it
// cannot be checked. When its path may name several students, it names
// them.
//
// A student's row gives the best of their files: genuine and complete,
// then genuine, other students' data, not genuine, cannot be checked;
// among equals the one with more genuine runs, then the first in paths.
// Their other files follow the students' rows, with their name; then the
// files that are no student's, each checked at the second in its name;
// both in the order of paths.
// Reseeds the noise source.
Grades GradeClass(const Roster& roster, const std::vector<std::string>& paths,
                  const std::vector<Configuration>* design, long replicates,
                  FileReader& files);

// A class graded a file at a time, as GradeClass grades it, so that a page
// can grade in slices and answer its user between them.
class ClassGrading {
 public:
  ClassGrading(const Roster& roster, const std::vector<Configuration>* design,
               long replicates, FileReader& files);
  ~ClassGrading();
  ClassGrading(const ClassGrading&) = delete;
  ClassGrading& operator=(const ClassGrading&) = delete;

  // Grades the file at path, the next handed in, whose student its path
  // may name from named_from on (see StudentNames::HandedInBy). Reseeds the
  // noise source.
  void Grade(const std::string& path, std::size_t named_from = 0);
  // The grades of the files graded so far, as GradeClass gives them.
  Grades Result() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A column of the grades: its name in the header, and the cell it gives a
// row, as the grades show it (the file as messages show a path, see
// ShownText).
struct GradeColumn {
  const char* name;
  std::string (*cell)(const GradeRow& row);
};

// The grades' own columns, in their order: name, second, file, verdict,
// runs, complete. The roster's kept columns follow them.
const std::vector<GradeColumn>& GradeColumns();

// grades as CSV: the header, GradeColumns' names and the kept columns'
// names, and a line per row, its cells, separated by separator (see
// SpreadsheetTextLine: a cell that a spreadsheet would take for a formula
// is given a ' before it), after a UTF-8 byte-order mark when
// byte_order_mark is set. The kept columns' names and fields are shown as
// messages show text (see ShownText).
std::string GradesTable(const Grades& grades, char separator,
                        bool byte_order_mark);

#endif  // DOE_SIM_GRADING_H_
