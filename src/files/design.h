// Designed experiments read from a table (see table.h): each row gives a
// level of each factor, A to D, and becomes a configuration to run.

#ifndef DOE_SIM_DESIGN_H_
#define DOE_SIM_DESIGN_H_

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "files/problem.h"
#include "files/table.h"
#include "run.h"

// How a design writes its levels.
enum class Coding {
  kLevels,     // as the levels themselves (20, 30, 40 for A)
  kCodes,      // as codes 1, 2, 3: the first, second, third level
  kAutomatic,  // as codes when every level cell is 1, 2 or 3, which are
               // levels of no factor; as levels otherwise
};

// A reason a design cannot run, and the line it is reported on (0 for the
// design as a whole).
struct DesignProblem : Problem {
  // For a value that is no level (or code) of its factor, read as levels
  // (or codes): whether the whole row would read right as codes (or
  // levels).
  bool other_coding_fits = false;
};

// The most problems a reading keeps; the rest are only counted.
constexpr std::size_t kKeptProblems = 10;

// A design as read, with what stops it from running.
struct Design {
  // The rows' configurations, in the order of the file.
  std::vector<Configuration> rows;
  // The table's separator: ',', ';' or '\t' ('\0' for a table of blank
  // lines or none).
  char separator = '\0';
  // Whether the levels were read as codes.
  bool coded = false;
  // The first kKeptProblems problems, in the order of the lines, and how
  // many there are in all.
  std::vector<DesignProblem> problems;
  std::size_t problem_count = 0;
};

// Reads a design from in and returns it. It can run when it has no
// problems: then rows holds at least one configuration.
//
// The first row is a header when it names a factor (A, B, C or D in any
// case) or none of its fields is a number, read as the levels are (30,0
// is one after semicolons); the factors are then taken from the columns
// so named, in any order, and every other column is ignored.
// Every row must have as many fields as the header. Without a header every
// row has four fields, A, B, C and D. A level may be written in any form
// of the same number (see ParseNumber in table.h).
//
// Each problem is reported with its line: a table that cannot be read (see
// TableReader::Next), a header without one of the factors or naming one
// twice (the rest of the design is then not read), a row with another
// number of fields, and the first value of a row that is no level (or
// code) of its factor. A design without rows has the one problem
// "no experiments in the design", on line 0.
Design ReadDesign(ByteSource& in, Coding coding);

// The same, from a standard stream.
inline Design ReadDesign(std::istream& in, Coding coding) {
  StreamBytes bytes(in);
  return ReadDesign(bytes, coding);
}

// Whether row, the first of a table separated by separator, begins a
// design as ReadDesign reads one: a header that names each of A, B, C and
// D once, or, without a header, four fields that are levels of A to D (or
// their codes), in that order.
bool BeginsDesign(const TableRow& row, char separator);

#endif  // DOE_SIM_DESIGN_H_
