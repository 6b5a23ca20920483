#include "check.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

#include "factors.h"
#include "format.h"
#include "run.h"
#include "table.h"

namespace {

constexpr std::size_t kColumns = 7;
const char* const kColumn[kColumns] = {"experiment", "replicate", "A", "B",
                                       "C",          "D",         "performance"};
const char kHeader[] = "experiment,replicate,A,B,C,D,performance";
const char kFactorName[4] = {'A', 'B', 'C', 'D'};
const double (*const kLevels[4])[3] = {&A, &B, &C, &D};

std::string Number(double value) {
  char text[kPerformanceSize];
  return std::string(text, FormatPerformance(value, text));
}

std::string Quoted(const std::string& text) { return '"' + text + '"'; }

// A field as it is written, quoted unless it is a number.
std::string Shown(const std::string& field, char separator) {
  double value = 0;
  return ParseNumber(field, separator, value) ? field : Quoted(field);
}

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

// Why header is not the results' header; "" when it is.
std::string HeaderProblem(const TableRow& header) {
  const std::string expected = std::string(" (expected ") + kHeader + ")";
  for (std::size_t i = 0; i < kColumns; ++i) {
    if (i == header.fields.size()) {
      return std::string("the header has no column ") + kColumn[i] + expected;
    }
    if (!SameName(header.fields[i], kColumn[i])) {
      return "column " + std::to_string(i + 1) + " of the header is " +
             Quoted(header.fields[i]) + ", not " + kColumn[i] + expected;
    }
  }
  if (header.fields.size() > kColumns) {
    return "the header has more than 7 columns" + expected;
  }
  return "";
}

// "experiment 3, replicate 2"
std::string Run(std::uint64_t experiment, std::uint64_t replicate) {
  return "experiment " + std::to_string(experiment) + ", replicate " +
         std::to_string(replicate);
}

// The rows of a results table, read in turn against the runs they stand
// for.
class Checker {
 public:
  explicit Checker(std::uint64_t second) { verdict_.second = second; }

  // Checks row, a run; returns false once the verdict is reached.
  bool TakeRun(const TableRow& row, char separator) {
    if (row.fields.size() != kColumns) {
      return Fail(row.line, "expected 7 fields, as in the header, found " +
                                std::to_string(row.fields.size()));
    }
    if (!TakeNumbering(row, separator)) return false;
    Configuration configuration{};
    for (int f = 0; f < 4; ++f) {
      const std::string& value = row.fields[2 + f];
      const double(&levels)[3] = *kLevels[f];
      if (!ParseNumber(value, separator, configuration[f]) ||
          !IsOneOf(configuration[f], levels)) {
        return Fail(row.line, Quoted(value) + " is not a level of factor " +
                                  kFactorName[f] + " (" + Number(levels[0]) +
                                  ", " + Number(levels[1]) + ", " +
                                  Number(levels[2]) + ")");
      }
    }
    if (replicate_ > 1 && configuration != configuration_) {
      return Fail(row.line, "experiment " + std::to_string(experiment_) +
                                " ran " + Levels(configuration_) +
                                " before; a new configuration starts a new "
                                "experiment");
    }
    configuration_ = configuration;
    const std::string& written = row.fields[6];
    double found = 0;
    if (!ParseNumber(written, separator, found)) {
      return Fail(row.line, "the performance " + Quoted(written) +
                                " is not a number");
    }
    // As doe-sim prints it, read back.
    const std::string simulated = Number(ObserveRun(configuration));
    double printed = 0;
    ParseNumber(simulated, ',', printed);
    if (found != printed) {
      verdict_.outcome = Outcome::kDiffers;
      verdict_.line = row.line;
      verdict_.experiment = experiment_;
      verdict_.replicate = replicate_;
      verdict_.found = written;
      verdict_.simulated = simulated;
      return false;
    }
    ++verdict_.matched;
    return true;
  }

  // Once the rows have run out.
  Verdict Finish() {
    if (verdict_.matched == 0) {
      Fail(0, "no runs, only the header");
    } else {
      verdict_.outcome = Outcome::kGenuine;
    }
    return std::move(verdict_);
  }

  bool Fail(long line, std::string reason) {
    verdict_.outcome = Outcome::kUnreadable;
    verdict_.line = line;
    verdict_.reason = std::move(reason);
    return false;
  }

  Verdict& Result() { return verdict_; }

 private:
  static std::string Levels(const Configuration& configuration) {
    return Number(configuration[0]) + ", " + Number(configuration[1]) + ", " +
           Number(configuration[2]) + ", " + Number(configuration[3]);
  }

  // Takes the row's experiment and replicate, which must come next in
  // run order.
  bool TakeNumbering(const TableRow& row, char separator) {
    double experiment = 0;
    double replicate = 0;
    const bool numbers = ParseNumber(row.fields[0], separator, experiment) &&
                         ParseNumber(row.fields[1], separator, replicate);
    // The same experiment again, or the next one.
    if (numbers && experiment_ > 0 &&
        experiment == static_cast<double>(experiment_) &&
        replicate == static_cast<double>(replicate_ + 1)) {
      ++replicate_;
      return true;
    }
    if (numbers && experiment == static_cast<double>(experiment_ + 1) &&
        replicate == 1) {
      ++experiment_;
      replicate_ = 1;
      return true;
    }
    std::string expected = "expected " + Run(experiment_ + 1, 1);
    if (experiment_ > 0) {
      expected = "expected " + Run(experiment_, replicate_ + 1) + ", or " +
                 Run(experiment_ + 1, 1);
    }
    return Fail(row.line, expected + " (the runs in the order they were "
                              "made), found experiment " +
                              Shown(row.fields[0], separator) +
                              ", replicate " + Shown(row.fields[1], separator));
  }

  Verdict verdict_;
  std::uint64_t experiment_ = 0;
  std::uint64_t replicate_ = 0;
  Configuration configuration_{};
};

std::string Runs(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " run" : " runs");
}

}  // namespace

bool ParseSecond(const std::string& text, std::uint64_t& second) {
  if (text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const char* const end = text.data() + text.size();
  std::uint64_t value = 0;
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  if (read.ec != std::errc() || read.ptr != end || value > kMaxSecond) {
    return false;
  }
  second = value;
  return true;
}

bool SecondInName(const std::string& name, std::string& digits) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::string base =
      slash == std::string::npos ? name : name.substr(slash + 1);
  static const std::string kMark = "doe-sim-";
  for (std::size_t at = base.find(kMark); at != std::string::npos;
       at = base.find(kMark, at + 1)) {
    const std::size_t start = at + kMark.size();
    const std::size_t end = base.find_first_not_of("0123456789", start);
    const std::size_t stop = end == std::string::npos ? base.size() : end;
    if (stop > start) {
      digits = base.substr(start, stop - start);
      return true;
    }
  }
  return false;
}

Verdict CheckResults(ByteSource& in, std::uint64_t second) {
  SeedNoiseWith(static_cast<std::uint32_t>(second));
  Checker checker(second);
  TableReader table(in);
  TableRow row;
  bool header = true;
  while (table.Next(row)) {
    if (header) {
      std::string problem = HeaderProblem(row);
      if (!problem.empty()) {
        checker.Fail(row.line, std::move(problem));
        return std::move(checker.Result());
      }
      header = false;
    } else if (!checker.TakeRun(row, table.Separator())) {
      return std::move(checker.Result());
    }
  }
  if (!table.Error().empty()) {
    checker.Fail(table.ErrorLine(), table.Error());
    return std::move(checker.Result());
  }
  if (header) {
    checker.Fail(0, std::string("no header: the file is empty (expected ") +
                        kHeader + ")");
    return std::move(checker.Result());
  }
  return checker.Finish();
}

Verdict Unreadable(std::string reason) {
  Verdict verdict;
  verdict.reason = std::move(reason);
  return verdict;
}

bool SecondFromName(const std::string& name, std::uint64_t& second,
                    Verdict& verdict) {
  std::string digits;
  if (!SecondInName(name, digits)) {
    verdict = Unreadable(
        "no second: give --second=N, or keep doe-sim-SECOND in its name");
    return false;
  }
  if (!ParseSecond(digits, second)) {
    verdict = Unreadable("the second in its name, " + digits +
                         ", is more than 9007199254740992 (2^53)");
    return false;
  }
  return true;
}

std::string DescribeVerdict(const std::string& name, const Verdict& verdict) {
  const std::string at_second = "second " + std::to_string(verdict.second);
  switch (verdict.outcome) {
    case Outcome::kGenuine:
      if (verdict.matched == 1) {
        return name + ": genuine: 1 run, as simulated at " + at_second;
      }
      return name + ": genuine: " + Runs(verdict.matched) +
             ", all as simulated at " + at_second;
    case Outcome::kDiffers: {
      std::string before = "it is the first run";
      if (verdict.matched > 0) {
        before = "the " + Runs(verdict.matched) + " before it " +
                 (verdict.matched == 1 ? "matches" : "match");
      }
      return name + ": not genuine: line " + std::to_string(verdict.line) +
             " (" + Run(verdict.experiment, verdict.replicate) + ") has " +
             verdict.found + " where the simulation at " + at_second +
             " gives " + verdict.simulated + "; " + before;
    }
    case Outcome::kUnreadable:
      break;
  }
  std::string where = name;
  if (verdict.line > 0) where += ", line " + std::to_string(verdict.line);
  return where + ": cannot be checked: " + verdict.reason;
}
