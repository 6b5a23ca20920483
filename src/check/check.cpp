#include "check/check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

#include "escape.h"
#include "files/kind.h"
#include "files/problem.h"
#include "files/results.h"
#include "files/seconds.h"
#include "files/table.h"
#include "format.h"
#include "run.h"

namespace {

// "experiment 3, replicate 2"
std::string Run(std::uint64_t experiment, std::uint64_t replicate) {
  return "experiment " + std::to_string(experiment) + ", replicate " +
         std::to_string(replicate);
}

// The runs of a results table, checked in turn against the runs they
// stand for.
class Checker {
 public:
  explicit Checker(std::uint64_t second) { verdict_.second = second; }

  // Checks run; returns false once the verdict is reached.
  bool TakeRun(ResultsRun& run) {
    if (!TakeNumbering(run)) return false;
    Configuration configuration{};
    Problem problem;
    if (!run.Levels(configuration, problem)) return Fail(std::move(problem));
    if (replicate_ > 1 && configuration != configuration_) {
      return Fail({run.Line(),
                   ChangedConfigurationProblem(experiment_, configuration_)});
    }
    configuration_ = configuration;
    double found = 0;
    if (!run.Performance(found, problem)) return Fail(std::move(problem));
    const double simulated = ObserveRun(configuration);
    const int decimals =
        WrittenDecimals(run.PerformanceText(), run.Separator());
    if (decimals > 0) {
      decimals_seen_ = true;
      // Whole numbers before it were no column rounded to them: the first
      // that was rounded is where the runs differ.
      if (rounded_whole_.line > 0) return Differs(rounded_whole_);
    }
    if (found != AsPrinted(simulated)) {
      const Differing differing = {run.Line(), experiment_, replicate_,
                                   run.PerformanceText(), NumberText(simulated),
                                   verdict_.matched};
      // A whole number, where every run so far was written as one, may be
      // a column a spreadsheet rounded: what follows tells (see Whole).
      if (decimals == 0 && !decimals_seen_) {
        if (!Rounded(decimals, found, simulated)) {
          whole_ = true;
          return Differs(differing);
        }
        if (rounded_whole_.line == 0) rounded_whole_ = differing;
      } else if (decimals == 0 || !Rounded(decimals, found, simulated)) {
        // A whole number among decimals is no column rounded.
        return Differs(differing);
      }
    }
    ++verdict_.matched;
    return true;
  }

  // Whether the run that differs is written as a whole number, as every
  // run before it: then a performance after it written with decimals
  // shows that the column was not rounded so (see Written).
  bool Whole() const { return whole_; }

  // Takes a run after the one that differs, while Whole: a performance
  // written with decimals means the whole numbers were typed, not
  // rounded, and the first of them that is not the simulated one is where
  // the runs differ. Returns false once that is known.
  bool Written(const ResultsRun& run) {
    if (WrittenDecimals(run.PerformanceText(), run.Separator()) > 0) {
      whole_ = false;
      if (rounded_whole_.line > 0) Differs(rounded_whole_);
    }
    return whole_;
  }

  // The verdict once the runs after a whole number that differs are read:
  // a file whose performances are all whole numbers cannot be checked,
  // for a spreadsheet rounds a narrow column so, and rounded to whole
  // numbers the runs no longer tell an edit apart.
  Verdict WholeFinish() {
    if (whole_) {
      verdict_.outcome = Outcome::kUnreadable;
      verdict_.reason = "its performances are whole numbers, as a narrow "
                        "spreadsheet column rounds them, and " +
                        ShownText(verdict_.found) + " is not " +
                        verdict_.simulated +
                        " rounded: save the results with their decimals "
                        "and check them again";
    }
    return std::move(verdict_);
  }

  // Once the runs have run out, with why they stopped ("" at the end of
  // the table).
  Verdict Finish(const Problem& stop) {
    if (stop.message.empty()) {
      verdict_.outcome = Outcome::kGenuine;
    } else {
      Fail(stop);
    }
    return std::move(verdict_);
  }

  bool Fail(Problem problem) {
    verdict_.outcome = Outcome::kUnreadable;
    verdict_.line = problem.line;
    verdict_.reason = std::move(problem.message);
    return false;
  }

  Verdict& Result() { return verdict_; }

 private:
  // A run whose performance is not the simulated one as doe-sim prints
  // it, and how many runs before it match.
  struct Differing {
    long line = 0;
    std::uint64_t experiment = 0;
    std::uint64_t replicate = 0;
    std::string found;
    std::string simulated;
    std::uint64_t matched = 0;
  };

  bool Differs(const Differing& run) {
    verdict_.outcome = Outcome::kDiffers;
    verdict_.line = run.line;
    verdict_.experiment = run.experiment;
    verdict_.replicate = run.replicate;
    verdict_.found = run.found;
    verdict_.simulated = run.simulated;
    verdict_.matched = run.matched;
    verdict_.rounded = -1;
    return false;
  }

  // Whether found, run's performance, is simulated rounded as a
  // spreadsheet rounds what it shows; notes the decimals if so.
  bool Rounded(int decimals, double found, double simulated) {
    // Fewer decimals than doe-sim prints: more would be no rounding of
    // what it shows.
    if (decimals < 0 || decimals >= WrittenDecimals(NumberText(simulated), ',') ||
        !RoundsTo(found, decimals, simulated)) {
      return false;
    }
    if (verdict_.rounded < 0 || decimals < verdict_.rounded) {
      verdict_.rounded = decimals;
    }
    return true;
  }

  // Takes the run's experiment and replicate, which must come next in
  // run order.
  bool TakeNumbering(ResultsRun& run) {
    std::uint64_t experiment = 0;
    std::uint64_t replicate = 0;
    const bool numbers = run.Experiment(experiment) && run.Replicate(replicate);
    // The same experiment again, or the next one.
    if (numbers && experiment_ > 0 && experiment == experiment_ &&
        replicate == replicate_ + 1) {
      ++replicate_;
      return true;
    }
    if (numbers && experiment == experiment_ + 1 && replicate == 1) {
      ++experiment_;
      replicate_ = 1;
      return true;
    }
    std::string expected = "expected " + Run(experiment_ + 1, 1);
    if (experiment_ > 0) {
      expected = "expected " + Run(experiment_, replicate_ + 1) + ", or " +
                 Run(experiment_ + 1, 1);
    }
    return Fail({run.Line(),
                 expected + " (the runs in the order they were made), found "
                            "experiment " +
                     ShownField(run.ExperimentText(), run.Separator()) +
                     ", replicate " +
                     ShownField(run.ReplicateText(), run.Separator())});
  }

  Verdict verdict_;
  std::uint64_t experiment_ = 0;
  std::uint64_t replicate_ = 0;
  Configuration configuration_{};
  // Whether a run was written with decimals; whether the run that differs
  // is a whole number that may have been rounded (see Whole).
  bool decimals_seen_ = false;
  bool whole_ = false;
  // The first run matched as a whole number rounded, while no run was
  // written with decimals; line 0 for none.
  Differing rounded_whole_;
};

// The bytes of a source, the first kKindBytes of them read ahead and kept
// so that they can be looked at before they are handed over.
class StartKept : public ByteSource {
 public:
  explicit StartKept(ByteSource& in) : in_(in) {
    start_.resize(kKindBytes);
    std::size_t size = 0;
    for (std::size_t read = 1; read > 0 && size < start_.size(); size += read) {
      read = in_.Read(&start_[size], start_.size() - size);
    }
    start_.resize(size);
  }

  const std::string& Start() const { return start_; }

  std::size_t Read(char* buffer, std::size_t room) override {
    if (at_ == start_.size()) return in_.Read(buffer, room);
    const std::size_t size = std::min(room, start_.size() - at_);
    std::copy_n(start_.data() + at_, size, buffer);
    at_ += size;
    return size;
  }

 private:
  ByteSource& in_;
  std::string start_;
  std::size_t at_ = 0;
};

// A verdict that names kind, a file that is not results.
Verdict OfKind(FileKind kind) {
  Verdict verdict = Unreadable(KindText(kind));
  verdict.kind = kind;
  return verdict;
}

std::string Runs(std::uint64_t count) { return Counted(count, "run", "runs"); }

}  // namespace

Verdict CheckResults(ByteSource& in, std::uint64_t second) {
  SeedNoiseWith(static_cast<std::uint32_t>(second));
  Checker checker(second);
  ResultsReader results(in);
  ResultsRun run;
  while (results.Next(run)) {
    if (checker.TakeRun(run)) continue;
    if (!checker.Whole()) return std::move(checker.Result());
    while (results.Next(run) && checker.Written(run)) {
    }
    return checker.WholeFinish();
  }
  return checker.Finish(results.Failure());
}

double AsPrinted(double performance) {
  double printed = 0;
  ParseNumber(NumberText(performance), ',', printed);
  return printed;
}

Verdict Unreadable(std::string reason) {
  Verdict verdict;
  verdict.reason = std::move(reason);
  return verdict;
}

Verdict CheckFile(ByteSource& in, std::uint64_t second, SecondFrom from) {
  StartKept bytes(in);
  const FileKind kind = KindOf(bytes.Start());
  if (kind != FileKind::kResults) return OfKind(kind);
  Verdict verdict = CheckResults(bytes, second);
  verdict.from = from;
  return verdict;
}

Verdict CheckWithoutSecond(ByteSource& in, Verdict why) {
  const FileKind kind = KindOf(StartKept(in).Start());
  return kind == FileKind::kResults ? std::move(why) : OfKind(kind);
}

bool SecondToCheckAt(const std::string& name, const HeldSeconds& held,
                     std::uint64_t& second, SecondFrom& from,
                     Verdict& verdict) {
  if (held.given) {
    second = *held.given;
    from = SecondFrom::kGiven;
    return true;
  }
  std::string digits;
  if (SecondInName(name, digits)) {
    if (!ParseSecond(digits, second)) {
      verdict = Unreadable("the second in its name, " + digits +
                           ", is more than " +
                           PowerOfTwoText(kMaxSecondPower));
      return false;
    }
    from = SecondFrom::kName;
    return true;
  }
  if (held.fallback) {
    second = *held.fallback;
    from = SecondFrom::kGiven;
    return true;
  }
  verdict = Unreadable(held.none);
  return false;
}

int WrittenDecimals(const std::string& text, char separator) {
  double value = 0;
  if (!ParseNumber(text, separator, value) ||
      text.find_first_of("eE") != std::string::npos) {
    return -1;
  }
  const std::size_t point = text.find_first_of(separator == ';' ? ".," : ".");
  if (point == std::string::npos) return 0;
  return static_cast<int>(text.size() - point - 1);
}

bool RoundsTo(double found, int decimals, double simulated) {
  // Beyond 17 decimals a double has nothing more to round.
  if (decimals < 0 || decimals > 17) return false;
  double half = 0.5;
  for (int d = 0; d < decimals; ++d) half /= 10;
  // What the binary fractions may add, well below half a decimal.
  const auto within = [&](double value) {
    const double slack = half * 1e-9 + std::fabs(value) * 1e-15;
    return std::fabs(found - value) <= half + slack;
  };
  return within(AsPrinted(simulated)) || within(simulated);
}

std::string GenuineText(const Verdict& verdict) {
  if (verdict.rounded < 0) return "genuine";
  return "genuine (rounded to " +
         Counted(static_cast<std::uint64_t>(verdict.rounded), "decimal",
                 "decimals") +
         ")";
}

std::string VerdictText(const Verdict& verdict) {
  std::string at_second = "second " + std::to_string(verdict.second);
  switch (verdict.from) {
    case SecondFrom::kGiven:
      at_second += " (given)";
      break;
    case SecondFrom::kName:
      at_second += " (from its name)";
      break;
    case SecondFrom::kUnsaid:
      break;
  }
  switch (verdict.outcome) {
    case Outcome::kGenuine: {
      const std::string genuine = GenuineText(verdict);
      if (verdict.matched == 1) {
        return genuine + ": 1 run, as simulated at " + at_second;
      }
      return genuine + ": " + Runs(verdict.matched) +
             ", all as simulated at " + at_second;
    }
    case Outcome::kDiffers: {
      std::string before = "it is the first run";
      if (verdict.matched > 0) {
        before = "the " + Runs(verdict.matched) + " before it " +
                 ForCount(verdict.matched, "matches", "match");
      }
      return "not genuine: line " + std::to_string(verdict.line) + " (" +
             Run(verdict.experiment, verdict.replicate) + ") has " +
             ShownText(verdict.found) + " where the simulation at " + at_second +
             " gives " + verdict.simulated + "; " + before;
    }
    case Outcome::kUnreadable:
      break;
  }
  if (verdict.kind != FileKind::kResults) return verdict.reason;
  return "cannot be checked: " + verdict.reason;
}

std::string DescribeVerdict(const std::string& name, const Verdict& verdict) {
  return ShownText(name) + VerdictAfterName(verdict);
}

std::string VerdictAfterName(const Verdict& verdict) {
  std::string where;
  if (verdict.outcome == Outcome::kUnreadable && verdict.line > 0) {
    where = ", line " + std::to_string(verdict.line);
  }
  return where + ": " + VerdictText(verdict);
}
