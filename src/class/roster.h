// A class's roster: a table of students read with what keeps it from being
// used, a clock second of each student's own and a link to the web page
// pinned to it, and the roster written back with them.

#ifndef DOE_SIM_ROSTER_H_
#define DOE_SIM_ROSTER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/problem.h"
#include "files/table.h"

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
  std::string name;  // "First Last" where the roster has the two apart
  // "" when the roster has no id column, or none here; without one, the
  // student's e-mail address, where the roster has a column of them.
  std::string id;
  std::size_t id_column = static_cast<std::size_t>(-1);  // whose field id is
  // The student's id and user names, from every column that gives one
  // (id, student id, id number, username, SIS user id...), as a course
  // site puts them in the names of the files it hands out.
  std::vector<std::string> ids;
  // The name as messages give it: with the id, for a name two students
  // share ("Ann Lee (ID 7)").
  std::string label;
  bool has_second = false;
  std::uint64_t second = 0;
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
  bool has_header = true;        // false: a list of names, one a line
  std::size_t name_column = kNoColumn;
  std::size_t first_name_column = kNoColumn;  // with last_name_column, where
  std::size_t last_name_column = kNoColumn;   // there is no name column
  std::size_t id_column = kNoColumn;
  std::size_t second_column = kNoColumn;
  std::size_t link_column = kNoColumn;
  std::vector<Student> students;  // in the roster's order
  // Rows that are no student, kept to be written back where they were: a
  // course site's "Points Possible" row. Each with how many students come
  // before it.
  struct KeptRow {
    std::size_t after;
    std::vector<std::string> fields;
  };
  std::vector<KeptRow> kept_rows;
  // The first kKeptRosterProblems problems, in the order of the lines, and
  // how many there are in all.
  std::vector<Problem> problems;
  std::size_t problem_count = 0;
  // What is to be said of rows read, that does not stop the roster from
  // being used: a course site's test student left out.
  std::vector<Problem> notes;
};

// Reads a roster: a table (see TableReader) as a course site exports one,
// whose header (names in any case, spaces at either end aside) has the
// students' names in a column name; or, without one, student, student
// name or full name (the first of them); or, without those, first name
// and last name (or firstname, given name; lastname, surname, family
// name), the name then "First Last". Maybe an id column: id, or else the
// first of student id, id number, sis user id, sis login id, username, user
// name, login id and orgdefinedid; all of them give the student's ids for
// finding their files; and an e-mail column (email, e-mail, email
// address, e-mail address), which tells a student without an id apart as
// an id does. Maybe columns second and link. Other columns are kept as
// they are. Each row after the header is a student, but for a row whose
// name is "Points Possible" (a course site's gradebook has one), and a
// course site's test student, "Student, Test" (noted, see Roster::notes),
// which are kept. A table of one column whose first line has no digit and
// is none of those names is a list of names without a header.
// The roster can be used when it has no problems; then it has at least
// one student.
//
// Each problem is reported with its line: a table that cannot be read, a
// header without a column of names or naming a column twice (the rest is
// then not read), a row with another number of fields than the header, an
// empty name, a name or id that is not UTF-8 text or holds a control
// character (see HoldsControl: a tab, a line end, an escape), a name that
// is the same in a path as another's (see StudentNames::Form) where the
// two have no ids to tell them apart, an id that is another's, a second
// that ParseSecond does not take, a second whose low 32 bits (the noise it
// draws) are another's, more than kMaxStudents students or kMaxRosterBytes
// bytes (the rest is then not read), and no students at all (line 0). For
// kGrade, a roster without a second column, or a student without a
// second, is a problem too.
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

// Which page each student's link opens: the one their link in the roster
// already opens, so that assign run again keeps it; or the one given, for
// everyone.
enum class LinkPages { kKeep, kReplace };

// The link of student, one of roster's, as AssignedRoster writes it for
// page and pages. The student must have a second.
std::string StudentLink(const Roster& roster, const Student& student,
                        const std::string& page, LinkPages pages);

// The roster as doe-sim-class assign writes it: its header (for a list of
// names without one: name) and rows, kept rows among them, with
// What is said when a link of roster's students, as StudentLink gives it,
// is relative (no scheme, as "https:" or "file:"), so that it opens only
// from the folder of the page, not from a mail: "the links are relative
// (doe-sim.html): ..."; "" when every link is absolute.
std::string RelativeLinks(const Roster& roster, const std::string& page,
                          LinkPages pages);

// a column second and a column link filled in (added at the end of each
// row where the roster has none); with the roster's separator, and its
// byte-order mark if it had one. Each field is written as
// SpreadsheetTextLine writes it: one that a spreadsheet would take for a
// formula is given a ' before it. Every student must have a second.
//
// With kReplace, every link opens page. With kKeep, a student's link opens
// the page of the link the roster gives them (the part before its #), and
// page when it gives none.
std::string AssignedRoster(const Roster& roster, const std::string& page,
                           LinkPages pages);

#endif  // DOE_SIM_ROSTER_H_
