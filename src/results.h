// Results tables, as doe-sim-batch and the web page write them: the
// header experiment,replicate,A,B,C,D,performance, then a row per run. The
// pieces of a row that doe-sim-check and doe-sim-analyze read alike.

#ifndef DOE_SIM_RESULTS_H_
#define DOE_SIM_RESULTS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "format.h"
#include "run.h"
#include "table.h"

// The header, as doe-sim-batch writes it with commas.
extern const char kResultsHeader[];
constexpr std::size_t kResultsColumns = 7;

// Why header is not the results' header (the seven names in that order,
// in any case, and no more); "" when it is.
std::string ResultsHeaderProblem(const TableRow& header);

// Why row, a run, does not have the header's seven fields; "" when it has.
std::string RunFieldsProblem(const TableRow& row);

// Returns the index, 0 to 2, of value among levels, compared exactly; -1
// when it is none of them.
int LevelIndex(double value, const double (&levels)[3]);

// Reads the levels of row's fields 3 to 6 (A to D; row has the header's
// seven fields), numbers as ParseNumber takes them in a table separated
// by separator. Stores them in configuration and returns true when each
// is one of its factor's levels; otherwise stores in problem why not
// ("\"35\" is not a level of factor A (20, 30, 40)"), leaving
// configuration unspecified, and returns false.
bool ParseRunLevels(const TableRow& row, char separator,
                    Configuration& configuration, std::string& problem);

// Reads the performance field of a run. Stores it in performance and
// returns true for a number (ParseNumber); otherwise stores in problem why
// not and returns false.
bool ParsePerformance(const std::string& field, char separator,
                      double& performance, std::string& problem);

// The reason for a row whose experiment keeps going with another
// configuration than before ("experiment 3 ran 20, -10, 16, 0 before; a
// new configuration starts a new experiment").
std::string ChangedConfigurationProblem(std::uint64_t experiment,
                                        const Configuration& before);

// text in double quotes, as a message shows a field.
std::string QuotedField(const std::string& text);

// A field as a message shows it: as it is when it is a number, quoted
// otherwise.
std::string ShownField(const std::string& field, char separator);

#endif  // DOE_SIM_RESULTS_H_
