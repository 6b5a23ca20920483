/*
 * Checks the header and rows of a results table and words the problem when one does not fit. A
 * caller checks the header first, then each row's field count, and only then its levels and
 * performance, since ParseRunLevels indexes the fields without looking at their number. Problems
 * come back as text, an empty string or a true result meaning none, and nothing is kept between
 * calls.
 */
#include "results.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "factors.h"
#include "format.h"
#include "table.h"

namespace {

// Same names and order as kResultsHeader; a change to one must be made in both.
const char* const kColumn[kResultsColumns] = {
    "experiment", "replicate", "A", "B", "C", "D", "performance"};

// Compares without regard to ASCII case, whatever the locale. Both must end together: "exp" fails
// inside the loop, "experiments" at the final size test.
bool SameName(const std::string& field, const char* name) {
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i == field.size()) return false;
    char c = field[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char n = name[i];
    if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
    if (c != n) return false;
  }
  return i == field.size();
}

std::string Levels(const Configuration& configuration) {
  return NumberText(configuration[0]) + ", " + NumberText(configuration[1]) + ", " +
         NumberText(configuration[2]) + ", " + NumberText(configuration[3]);
}

}  // namespace

const char kResultsHeader[] = "experiment,replicate,A,B,C,D,performance";

std::string ResultsHeaderProblem(const TableRow& header) {
  const std::string expected =
      std::string(" (expected ") + kResultsHeader + ")";
  for (std::size_t i = 0; i < kResultsColumns; ++i) {
    // Reached when all the columns so far matched: a header "experiment,replicate,A" is told that
    // it has no column B.
    if (i == header.fields.size()) {
      return std::string("the header has no column ") + kColumn[i] + expected;
    }
    if (!SameName(header.fields[i], kColumn[i])) {
      return "column " + std::to_string(i + 1) + " of the header is " +
             QuotedField(header.fields[i]) + ", not " + kColumn[i] + expected;
    }
  }
  if (header.fields.size() > kResultsColumns) {
    return "the header has more than 7 columns" + expected;
  }
  return "";
}

std::string RunFieldsProblem(const TableRow& row) {
  if (row.fields.size() == kResultsColumns) return "";
  return "expected 7 fields, as in the header, found " +
         std::to_string(row.fields.size());
}

// Exact comparison suits levels parsed from text: 20 and 20.0 both match, 20.01 does not, and a
// NaN matches nothing.
int LevelIndex(double value, const double (&levels)[3]) {
  for (int i = 0; i < 3; ++i) {
    if (value == levels[i]) return i;
  }
  return -1;
}

bool ParseRunLevels(const TableRow& row, char separator,
                    Configuration& configuration, std::string& problem) {
  for (int f = 0; f < 4; ++f) {
    const std::string& value = row.fields[2 + f];
    const double(&levels)[3] = FactorLevels(f);
    // The order matters: LevelIndex looks at configuration[f] only after ParseNumber has stored
    // it. The first bad factor ends the loop, so a problem names one field.
    if (!ParseNumber(value, separator, configuration[f]) ||
        LevelIndex(configuration[f], levels) < 0) {
      problem = QuotedField(value) + " is not a level of factor " + kFactorName[f] +
                " (" + NumberText(levels[0]) + ", " + NumberText(levels[1]) + ", " +
                NumberText(levels[2]) + ")";
      return false;
    }
  }
  return true;
}

bool ParsePerformance(const std::string& field, char separator,
                      double& performance, std::string& problem) {
  if (ParseNumber(field, separator, performance)) return true;
  problem = "the performance " + QuotedField(field) + " is not a number";
  return false;
}

std::string ChangedConfigurationProblem(std::uint64_t experiment,
                                        const Configuration& before) {
  return "experiment " + std::to_string(experiment) + " ran " + Levels(before) +
         " before; a new configuration starts a new experiment";
}

std::string QuotedField(const std::string& text) { return '"' + text + '"'; }

std::string ShownField(const std::string& field, char separator) {
  double value = 0;
  return ParseNumber(field, separator, value) ? field : QuotedField(field);
}
