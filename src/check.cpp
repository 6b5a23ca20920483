/*
 * Replays the simulation from one noise seed and compares it with a written results table run by
 * run, stopping at the first row that cannot be read or disagrees. CheckResults seeds the noise,
 * checks the header, then hands each later row to a Checker, which keeps the expected position and
 * the verdict so far. Seeding must come before the first run, and rows must be taken in file
 * order. The remaining functions get the second from text or a file name and put a verdict into
 * words.
 */
#include "check.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

#include "results.h"
#include "run.h"
#include "table.h"

namespace {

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
    // Must come first: the code below indexes row.fields without checking its size.
    std::string problem = RunFieldsProblem(row);
    if (!problem.empty()) return Fail(row.line, std::move(problem));
    if (!TakeNumbering(row, separator)) return false;
    Configuration configuration{};
    if (!ParseRunLevels(row, separator, configuration, problem)) {
      return Fail(row.line, std::move(problem));
    }
    // Replicate 1 may bring new levels; later replicates must repeat them. configuration_ still
    // holds the previous row's levels here, so the comparison has to precede the assignment.
    if (replicate_ > 1 && configuration != configuration_) {
      return Fail(row.line,
                  ChangedConfigurationProblem(experiment_, configuration_));
    }
    configuration_ = configuration;
    const std::string& written = row.fields[6];
    double found = 0;
    if (!ParsePerformance(written, separator, found, problem)) {
      return Fail(row.line, std::move(problem));
    }
    // As doe-sim prints it, read back.
    const std::string simulated = NumberText(ObserveRun(configuration));
    double printed = 0;
    // The comma is the field separator that goes with a decimal point, whatever separator the
    // table itself uses.
    ParseNumber(simulated, ',', printed);
    // Exact equality works because both values were read from decimal text; the unrounded
    // simulated value could differ from its own printed digits.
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
    // A row that fails ends the check before this is called, so zero matches here means there were
    // no rows after the header.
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
    // After experiment 2, replicate 3, the next row may be 2, 4 or 3, 1. At the start both
    // counters are 0, so only 1, 1 is accepted. Experiments need not have equal numbers of
    // replicates.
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
                              ShownField(row.fields[0], separator) +
                              ", replicate " + ShownField(row.fields[1], separator));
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
  // The digit search finds nothing wrong with an empty text, so that is tested separately. second
  // is written only on success.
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
  // A mark without digits after it is passed over: in doe-sim-batch-doe-sim-42.csv the first is
  // followed by a letter, and the second gives 42.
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
  // Only the low 32 bits seed the noise, so 4294967298 replays the same runs as 2, while the
  // verdict keeps the full second.
  SeedNoiseWith(static_cast<std::uint32_t>(second));
  Checker checker(second);
  TableReader table(in);
  TableRow row;
  bool header = true;
  while (table.Next(row)) {
    if (header) {
      std::string problem = ResultsHeaderProblem(row);
      if (!problem.empty()) {
        checker.Fail(row.line, std::move(problem));
        return std::move(checker.Result());
      }
      header = false;
    } else if (!checker.TakeRun(row, table.Separator())) {
      return std::move(checker.Result());
    }
  }
  // Next also returns false on a read error, so this must be ruled out before the table is called
  // empty or genuine.
  if (!table.Error().empty()) {
    checker.Fail(table.ErrorLine(), table.Error());
    return std::move(checker.Result());
  }
  if (header) {
    checker.Fail(0, std::string("no header: the file is empty (expected ") +
                        kResultsHeader + ")");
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
  // SecondInName yields at least one digit and nothing else, so the only way to fail here is a
  // number that is too large.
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
      // matched stopped counting at the row that differs, so it is the number of good runs before
      // it.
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
