// Results tables, as doe-sim-batch and the web page write them: the
// header experiment,replicate,A,B,C,D,performance, then a row per run.
// One reader for doe-sim-check, doe-sim-analyze and doe-sim-class alike:
// it owns the header and the shape of a run's row, and hands each run over
// with its pieces read as they are asked for, so that each caller keeps
// its own rules about the runs and says what is wrong in its own order.

#ifndef DOE_SIM_RESULTS_H_
#define DOE_SIM_RESULTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "files/problem.h"
#include "files/table.h"
#include "format.h"
#include "run.h"

// The header, as doe-sim-batch writes it with commas: the one place the
// results' columns are named, in their order.
inline constexpr char kResultsHeader[] =
    "experiment,replicate,A,B,C,D,performance";

// The number of columns kResultsHeader names.
constexpr std::size_t ColumnsNamed(const char* header) {
  std::size_t columns = 1;
  for (; *header != '\0'; ++header) columns += *header == ',' ? 1 : 0;
  return columns;
}
constexpr std::size_t kResultsColumns = ColumnsNamed(kResultsHeader);

// The places of the columns in the header and in each run's row: the
// experiment, the replicate, the levels A to D from kLevelsColumn on, and
// the performance.
constexpr std::size_t kExperimentColumn = 0;
constexpr std::size_t kReplicateColumn = 1;
constexpr std::size_t kLevelsColumn = 2;
constexpr std::size_t kPerformanceColumn = 6;

// The name of column (below kResultsColumns) as kResultsHeader gives it:
// "replicate" for kReplicateColumn.
std::string ResultsColumnName(std::size_t column);

// Whether field, a header's name, means column (below kResultsColumns):
// its name as kResultsHeader gives it, in any case, or so with what a
// spreadsheet's author adds to a name: a number sign, "no." or "number"
// after it, a unit in brackets, "factor" before a level's letter, spaces
// about it. "Experiment #", "Replicate no.", "Factor A" and "Performance
// (units)" name their columns; "Run" and "Y" do not.
bool NamesResultsColumn(const std::string& field, std::size_t column);

// Whether row is a results table's header: the names of its columns, by
// NamesResultsColumn, in their order, and no more.
bool IsResultsHeader(const TableRow& row);

// kResultsHeader with separator (',', ';' or '\t') between the names, as
// doe-sim-batch writes it, without a line end.
std::string ResultsHeaderText(char separator);

// The largest experiment or replicate number, 2^kMaxCountPower, 2^53:
// every whole number up to it is exactly a double.
constexpr int kMaxCountPower = std::numeric_limits<double>::digits;
constexpr double kMaxCount =
    static_cast<double>(std::uint64_t{1} << kMaxCountPower);

// One run of a results table: a row after the header, with the header's
// seven fields, as ResultsReader::Next hands it over. A run taken by Next
// again and again remembers the experiment and levels it last read, and
// reads them again only when the row writes them otherwise: most rows
// repeat them.
class ResultsRun {
 public:
  // The line the row starts on, and the table's separator.
  long Line() const { return row_.line; }
  char Separator() const { return separator_; }

  // The fields as the row writes them.
  const std::string& ExperimentText() const {
    return row_.fields[kExperimentColumn];
  }
  const std::string& ReplicateText() const {
    return row_.fields[kReplicateColumn];
  }
  const std::string& PerformanceText() const {
    return row_.fields[kPerformanceColumn];
  }

  // Reads the experiment (the replicate): a number (see ParseNumber) that
  // is whole, from 1 to kMaxCount. Stores it and returns true; returns
  // false for anything else.
  bool Experiment(std::uint64_t& experiment);
  bool Replicate(std::uint64_t& replicate) const;

  // Reads the levels A to D, numbers each one of its factor's levels.
  // Stores them in configuration and returns true; otherwise stores in
  // problem, on the row's line, why not ("\"35\" is not a level of factor
  // A (20, 30, 40)", the first that is not) and returns false.
  bool Levels(Configuration& configuration, Problem& problem);

  // Reads the performance, a number. Stores it and returns true;
  // otherwise stores in problem, on the row's line, why not and returns
  // false.
  bool Performance(double& performance, Problem& problem) const;

 private:
  friend class ResultsReader;

  TableRow row_;
  char separator_ = ',';
  // The experiment and levels last read, as written and as read.
  bool experiment_known_ = false;
  std::string experiment_text_;
  std::uint64_t experiment_ = 0;
  bool levels_known_ = false;
  std::array<std::string, 4> level_texts_;
  Configuration levels_{};
};

// Which header a reader takes.
enum class ResultsHeader {
  kChecked,  // the results' header (see ResultsReader)
  kAny,      // any first row, unread: a quick look at the first run
};

// Reads the runs of a results table (the header
// experiment,replicate,A,B,C,D,performance, names in any case, then a row
// per run, separated and with numbers as TableReader and ParseNumber take
// them) from a stream of bytes, one row at a time.
class ResultsReader {
 public:
  // in must outlive the reader.
  explicit ResultsReader(ByteSource& in,
                         ResultsHeader header = ResultsHeader::kChecked);

  // Reads the next run into run and returns true. Returns false at the end
  // of the runs or at the first thing that stops them: a header that is
  // not the results' (when checked), a row without seven fields, a table
  // that TableReader cannot read, an empty table or one without runs.
  // Failure() then says which; nothing more is read after it.
  bool Next(ResultsRun& run);

  // After Next has returned false: why it stopped, with its line (0 for
  // the table as a whole); a message "" at the end of a table with runs.
  const Problem& Failure() const { return failure_; }

  // The table's separator, once a row has been read; '\0' before.
  char Separator() const { return separator_; }

 private:
  // Stops reading with problem; returns false.
  bool Stop(Problem problem);

  TableReader table_;
  bool header_checked_;
  bool header_read_ = false;
  std::uint64_t runs_ = 0;
  char separator_ = '\0';
  bool stopped_ = false;
  Problem failure_;
};

// Writes results tables as doe-sim-batch and the page write them, with
// separator (',', ';' or a tab) between fields: the header, and a row per
// run, its numbers as FormatNumber writes them for separator (after ';'
// with decimal commas). Holds the levels of every configuration written
// out, so that a row costs its numbers only.
class ResultsWriter {
 public:
  explicit ResultsWriter(char separator);

  // The header, kResultsHeader's names separated by separator, with its
  // line end.
  const std::string& Header() const { return header_; }

  // Room enough at out for any row that Row writes: two counts of at most
  // 20 digits, four levels and a performance of fewer bytes than
  // kPerformanceSize each, their separators and the line end.
  static constexpr std::size_t kRowRoom =
      2 * std::size_t{21} + 5 * kPerformanceSize;

  // Writes the row of a run at out, with its line end: its experiment and
  // replicate, the levels of the configuration at position (0 to 80, see
  // position.h) and its performance. Returns the end of the row.
  char* Row(char* out, std::uint64_t experiment, std::uint64_t replicate,
            int position, double performance) const;

 private:
  char separator_;
  std::string header_;
  // Each configuration's levels, by position, each followed by separator.
  std::array<std::string, 81> levels_;
};

// The levels of factor (0 to 3) as messages list them: "20, 30, 40".
std::string LevelList(int factor);

// A configuration as messages give it: "20, -10, 16, 0".
std::string ConfigurationText(const Configuration& configuration);

// Why shown, a value written as a level of factor, is none: "\"35\" is not
// a level of factor A (20, 30, 40)".
std::string NotALevelProblem(const std::string& shown, int factor);

// The reason for a row whose experiment keeps going with another
// configuration than before ("experiment 3 ran 20, -10, 16, 0 before; a
// new configuration starts a new experiment").
std::string ChangedConfigurationProblem(std::uint64_t experiment,
                                        const Configuration& before);

// Returns the index, 0 to 2, of value among levels, compared exactly; -1
// when it is none of them.
int LevelIndex(double value, const double (&levels)[3]);

// A field as a message shows it: as it is when it is a number (whose
// bytes are all printable ASCII, see ParseNumber), quoted otherwise (see
// QuotedField).
std::string ShownField(const std::string& field, char separator);

#endif  // DOE_SIM_RESULTS_H_
