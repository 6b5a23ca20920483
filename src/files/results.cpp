/*
 * Reads tables of results one run at a time, and writes rows with the same columns. ResultsReader
 * takes rows from its TableReader, uses up the first as the header, and fills the caller's
 * ResultsRun on each call of Next until it stops and keeps a Problem. The run parses its fields
 * only when asked, and remembers the last experiment number and levels with their texts, so that
 * equal texts are not parsed again. Next drops that memory when the separator changes.
 * ResultsWriter prepares the text of the levels beforehand, so that Row mostly copies.
 */
#include "files/results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "factors.h"
#include "files/table.h"
#include "format.h"
#include "position.h"

namespace {

// The places of the columns agree with the header: the levels of every
// factor between the replicate and the performance, which is last.
static_assert(kLevelsColumn == kReplicateColumn + 1 &&
                  kPerformanceColumn == kLevelsColumn + kFactorCount &&
                  kResultsColumns == kPerformanceColumn + 1,
              "the columns' places are not the header's");

// Why header is not the results' header (the seven names in that order,
// in any case, and no more); "" when it is.
std::string HeaderProblem(const TableRow& header) {
  const std::string expected =
      std::string(" (expected ") + kResultsHeader + ")";
  for (std::size_t i = 0; i < kResultsColumns; ++i) {
    // A short header is caught here, before fields[i] would be read past its end.
    if (i == header.fields.size()) {
      return "the header has no column " + ResultsColumnName(i) + expected;
    }
    const std::string name = ResultsColumnName(i);
    if (!NamesResultsColumn(header.fields[i], i)) {
      std::string problem = "column " + std::to_string(i + 1) +
                            " of the header is " +
                            QuotedField(header.fields[i]) + ", not ";
      problem += name;
      problem += expected;
      return problem;
    }
  }
  // Reached only when the expected columns all match, so a wrong name is reported before a surplus
  // column.
  if (header.fields.size() > kResultsColumns) {
    return "the header has more than " + std::to_string(kResultsColumns) +
           " columns" + expected;
  }
  return "";
}

// text in ASCII lower case, without the spaces about it.
std::string Trimmed(const std::string& text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
  return AsciiLower(text.substr(start, end - start));
}

// Whether text ends with ending, after a space or as the whole of a word
// ending ("#" may follow the name at once); removes it if so.
bool TakeEnding(std::string& text, const std::string& ending) {
  // An ending must leave something before it: a field that is only "#" or "no" keeps its text, and
  // the index of before stays in range.
  if (text.size() <= ending.size() ||
      text.compare(text.size() - ending.size(), ending.size(), ending) != 0) {
    return false;
  }
  const char before = text[text.size() - ending.size() - 1];
  // The space keeps words whole: "run no" becomes "run", but "piano" does not lose its "no".
  if (ending != "#" && before != ' ') return false;
  text = Trimmed(text.substr(0, text.size() - ending.size()));
  return true;
}

// Reads field as an experiment or replicate number (see
// ResultsRun::Experiment).
bool ParseCount(const std::string& field, char separator,
                std::uint64_t& count) {
  double value = 0;
  // Written as !(value >= 1) so that NaN is refused too. The upper bound has to be checked before
  // the cast below, since converting a double that does not fit is undefined. 2.5 fails because
  // its floor is 2.
  if (!ParseNumber(field, separator, value) || !(value >= 1) ||
      value > kMaxCount || value != std::floor(value)) {
    return false;
  }
  count = static_cast<std::uint64_t>(value);
  return true;
}

}  // namespace

std::string ResultsColumnName(std::size_t column) {
  const std::string header = kResultsHeader;
  std::size_t start = 0;
  // Each step moves start past one comma. For the last column the second find gives npos, and
  // substr then stops at the end of the header. column must be below kResultsColumns: past the
  // last name, npos + 1 wraps to 0 and the names begin again.
  for (std::size_t i = 0; i < column; ++i) start = header.find(',', start) + 1;
  return header.substr(start, header.find(',', start) - start);
}

bool NamesResultsColumn(const std::string& field, std::size_t column) {
  // The order matters: brackets come off first, then an ending, then the prefix, as each is looked
  // for at the edge the one before leaves. For the column A, "Factor A (g)" becomes "factor a
  // (g)", "factor a" and then "a".
  std::string name = Trimmed(field);
  // A unit in brackets at the end: "performance (units)", "[g/l]".
  for (const char* brackets : {"()", "[]"}) {
    if (!name.empty() && name.back() == brackets[1]) {
      const std::size_t open = name.rfind(brackets[0]);
      // A field that is nothing but a bracketed text keeps it, rather than becoming empty.
      if (open != std::string::npos && open > 0) {
        name = Trimmed(name.substr(0, open));
      }
    }
  }
  const char* const endings[] = {"#", "no.", "no", "number", "nr."};
  // The first ending it has, taken off.
  static_cast<void>(std::any_of(
      std::begin(endings), std::end(endings),
      [&name](const char* ending) { return TakeEnding(name, ending); }));
  const std::string factor = "factor ";
  // Only the columns of levels may carry the prefix; "factor performance" does not name the
  // performance.
  if (column >= kLevelsColumn && column < kPerformanceColumn &&
      name.compare(0, factor.size(), factor) == 0) {
    name = Trimmed(name.substr(factor.size()));
  }
  return SameName(name, ResultsColumnName(column).c_str());
}

bool IsResultsHeader(const TableRow& row) {
  if (row.fields.size() != kResultsColumns) return false;
  for (std::size_t i = 0; i < kResultsColumns; ++i) {
    if (!NamesResultsColumn(row.fields[i], i)) return false;
  }
  return true;
}

std::string ResultsHeaderText(char separator) {
  std::string header = kResultsHeader;
  std::replace(header.begin(), header.end(), ',', separator);
  return header;
}

// Parses the text only when it differs from the last one that parsed. A failure leaves experiment
// as it was and forgets the kept number, so the next call parses again.
bool ResultsRun::Experiment(std::uint64_t& experiment) {
  if (!experiment_known_ || ExperimentText() != experiment_text_) {
    experiment_known_ = ParseCount(ExperimentText(), separator_, experiment_);
    if (!experiment_known_) return false;
    experiment_text_ = ExperimentText();
  }
  experiment = experiment_;
  return true;
}

bool ResultsRun::Replicate(std::uint64_t& replicate) const {
  return ParseCount(ReplicateText(), separator_, replicate);
}

bool ResultsRun::Levels(Configuration& configuration, Problem& problem) {
  // The row must have all its columns for these iterators to be valid; Next sees to that before it
  // hands out a run.
  const auto texts =
      row_.fields.begin() + static_cast<std::ptrdiff_t>(kLevelsColumn);
  if (!levels_known_ ||
      !std::equal(level_texts_.begin(), level_texts_.end(), texts)) {
    // Cleared first because the loop overwrites levels_ in place. If factor C failed after A and B
    // were stored, level_texts_ would still hold the older row's texts, and a later row equal to
    // them would be given the mixed levels.
    levels_known_ = false;
    for (int f = 0; f < kFactorCount; ++f) {
      const std::string& text = texts[f];
      if (!ParseNumber(text, separator_, levels_[f]) ||
          LevelIndex(levels_[f], FactorLevels(f)) < 0) {
        problem = {Line(), NotALevelProblem(text, f)};
        return false;
      }
    }
    // The texts are kept only once all the levels are good, so that they and levels_ belong to the
    // same row.
    std::copy(texts, texts + kFactorCount, level_texts_.begin());
    levels_known_ = true;
  }
  configuration = levels_;
  return true;
}

bool ResultsRun::Performance(double& performance, Problem& problem) const {
  if (ParseNumber(PerformanceText(), separator_, performance)) return true;
  problem = {Line(), "the performance " + QuotedField(PerformanceText()) +
                         " is not a number"};
  return false;
}

ResultsReader::ResultsReader(ByteSource& in, ResultsHeader header)
    : table_(in), header_checked_(header == ResultsHeader::kChecked) {}

// The loop goes round at most twice in a call: the first row read is the header, and the next one
// is returned as a run or stops the reader.
bool ResultsReader::Next(ResultsRun& run) {
  // Once stopped, the reader stays so, and later calls leave the first failure in place.
  if (stopped_) return false;
  TableRow& row = run.row_;
  while (table_.Next(row)) {
    separator_ = table_.Separator();
    if (header_read_) {
      if (row.fields.size() != kResultsColumns) {
        return Stop({row.line, "expected " + std::to_string(kResultsColumns) +
                                   " fields, as in the header, found " +
                                   std::to_string(row.fields.size())});
      }
      // The same text can change its meaning with the separator: 30,0 is a number after
      // semicolons. A run last filled from another table must not answer from its memory.
      if (run.separator_ != separator_) {
        // What it read before was read with another separator.
        run.separator_ = separator_;
        run.experiment_known_ = false;
        run.levels_known_ = false;
      }
      ++runs_;
      return true;
    }
    header_read_ = true;
    // Without the check the first row is still skipped, never taken for a run.
    if (header_checked_) {
      std::string problem = HeaderProblem(row);
      if (!problem.empty()) return Stop({row.line, std::move(problem)});
    }
  }
  // The table returns false both at its end and on an error, so the error is looked at first;
  // otherwise a broken table could be reported as empty or without runs.
  if (!table_.Error().empty()) {
    return Stop({table_.ErrorLine(), table_.Error()});
  }
  if (!header_read_) {
    return Stop({0, std::string("no header: the file is empty (expected ") +
                        kResultsHeader + ")"});
  }
  if (runs_ == 0) return Stop({0, "no runs, only the header"});
  // An empty Problem marks an orderly end after at least one run.
  return Stop({});
}

// Returns false whatever the problem, so that Next can end with it directly.
bool ResultsReader::Stop(Problem problem) {
  stopped_ = true;
  failure_ = std::move(problem);
  return false;
}

std::string LevelList(int factor) {
  const double(&levels)[3] = FactorLevels(factor);
  return NumberText(levels[0]) + ", " + NumberText(levels[1]) + ", " +
         NumberText(levels[2]);
}

std::string ConfigurationText(const Configuration& configuration) {
  return NumberText(configuration[0]) + ", " + NumberText(configuration[1]) +
         ", " + NumberText(configuration[2]) + ", " +
         NumberText(configuration[3]);
}

std::string NotALevelProblem(const std::string& shown, int factor) {
  return QuotedField(shown) + " is not a level of factor " +
         kFactorName[factor] + " (" + LevelList(factor) + ")";
}

std::string ChangedConfigurationProblem(std::uint64_t experiment,
                                        const Configuration& before) {
  return "experiment " + std::to_string(experiment) + " ran " +
         ConfigurationText(before) +
         " before; a new configuration starts a new experiment";
}

// The comparison is exact, so a value that is accepted equals the table's level; NaN equals
// nothing and gives -1.
int LevelIndex(double value, const double (&levels)[3]) {
  for (int i = 0; i < 3; ++i) {
    if (value == levels[i]) return i;
  }
  return -1;
}

std::string ShownField(const std::string& field, char separator) {
  double value = 0;
  return ParseNumber(field, separator, value) ? field : QuotedField(field);
}

ResultsWriter::ResultsWriter(char separator)
    : separator_(separator), header_(ResultsHeaderText(separator) + '\n') {
  // Each entry holds the four levels of one position, each followed by the separator, so the
  // performance can be written straight after it.
  for (std::size_t position = 0; position < levels_.size(); ++position) {
    for (const double level : ConfigurationAt(static_cast<int>(position))) {
      levels_[position] += NumberText(level, separator);
      levels_[position] += separator;
    }
  }
}

// Writes one line at out and returns the place after its line end, without a terminating null. The
// caller must provide room for two counts of up to 20 digits, their separators, the levels, the
// performance and the line end; position must be an index of levels_, which is not checked here.
char* ResultsWriter::Row(char* out, std::uint64_t experiment,
                         std::uint64_t replicate, int position,
                         double performance) const {
  // The largest 64-bit count, 18446744073709551615, has 20 digits, so to_chars cannot run out of
  // room and its error code needs no look.
  constexpr std::size_t kCountRoom = 20;
  out = std::to_chars(out, out + kCountRoom, experiment).ptr;
  *out++ = separator_;
  out = std::to_chars(out, out + kCountRoom, replicate).ptr;
  *out++ = separator_;
  const std::string& levels = levels_[static_cast<std::size_t>(position)];
  out = std::copy(levels.begin(), levels.end(), out);
  char number[kPerformanceSize];
  const std::size_t size = FormatNumber(performance, separator_, number);
  out = std::copy(number, number + size, out);
  *out++ = '\n';
  return out;
}
