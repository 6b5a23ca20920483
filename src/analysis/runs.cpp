/*
 * Turns the runs of a results table into per-configuration statistics and then into response
 * tables. Reading hands each row to TakeRun, which parses it and passes it to Analysis::Add; that
 * checks it again and folds it into the RunStatistics of its configuration, among either the
 * experiments or the confirmations. Since runs are kept as running sums, Tables can be called for
 * any kind of S/N without reading the input again. Tables averages the experiments by factor
 * level, then derives deltas, ranks, balance and the analyses of variance from those averages and
 * statistics. Confirmation runs never enter these tables.
 */
#include "analysis/runs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/anova.h"
#include "analysis/shown.h"
#include "factors.h"
#include "files/problem.h"
#include "files/results.h"
#include "files/table.h"
#include "format.h"
#include "position.h"

namespace {

// The ranks of deltas: 1 + how many are larger; 0 where there is none.
std::array<int, 4> Ranks(const std::array<std::optional<double>, 4>& deltas) {
  // Equal deltas share a rank and the next one is skipped: deltas 5, 3, 3 and none give 1, 2, 2
  // and 0, and a further delta of 1 in place of none would be ranked 4.
  std::array<int, 4> ranks{};
  for (int f = 0; f < 4; ++f) {
    if (!deltas[f]) continue;
    ranks[f] = 1;
    for (int g = 0; g < 4; ++g) {
      if (deltas[g] && *deltas[g] > *deltas[f]) ++ranks[f];
    }
  }
  return ranks;
}

// The largest minus the smallest of values, over those there are; none
// for fewer than two.
template <typename Get>
std::optional<double> Delta(const std::array<LevelResponse, 3>& levels,
                            Get get) {
  // The count, not a sentinel value, marks the first value found, so negative S/N ratios are
  // compared correctly.
  int count = 0;
  double low = 0;
  double high = 0;
  for (const LevelResponse& level : levels) {
    const std::optional<double> value = get(level);
    if (!value) continue;
    if (count == 0 || *value < low) low = *value;
    if (count == 0 || *value > high) high = *value;
    ++count;
  }
  if (count < 2) return std::nullopt;
  return high - low;
}

}  // namespace

// Why an experiment of kind may have no ratio.
const char* MissingRatioReason(SignalToNoise kind) {
  return kSignalToNoiseKinds[static_cast<std::size_t>(kind)].missing;
}

namespace {

// Stores in problem why field, the experiment or replicate (what) of a
// run on line, is not one; returns false.
bool CountProblem(long line, const char* what, const std::string& field,
                  Problem& problem) {
  problem = {line, std::string("the ") + what + ' ' + QuotedField(field) +
                       " is not a whole number from 1 to " +
                       PowerOfTwoText(kMaxCountPower)};
  return false;
}

// Takes the performance already as text, so that TakeRun can quote the field as it was written
// while Add, which has just the number, formats it.
std::string RangeProblem(const std::string& shown) {
  return "the performance " + shown + " is beyond " +
         Shown(-kMaxPerformance) + " to " + Shown(kMaxPerformance);
}

// A level's sums for one kind of S/N.
struct LevelTotals {
  // The experiments, inverse_runs and means cover every experiment at the level; ratios and
  // ratio_sum cover those that have an S/N, so the two averages may have different divisors.
  std::uint64_t experiments;
  double inverse_runs;
  double means;
  std::uint64_t ratios;
  double ratio_sum;
};

// A factor's column of the response tables, from its levels' sums.
FactorResponse FactorFrom(int f, const std::array<LevelTotals, 3>& totals) {
  FactorResponse factor;
  factor.name = kFactorName[f];
  for (int l = 0; l < 3; ++l) {
    const LevelTotals& from = totals[l];
    LevelResponse& level = factor.levels[l];
    level.level = FactorLevels(f)[l];
    level.experiments = from.experiments;
    level.inverse_runs = from.inverse_runs;
    if (from.experiments > 0) {
      level.mean = from.means / static_cast<double>(from.experiments);
    }
    level.ratios = from.ratios;
    // A level without any S/N keeps its ratio empty rather than dividing 0 by 0; HighestLevel and
    // Delta then pass over it.
    if (from.ratios == 0) continue;
    level.ratio = from.ratio_sum / static_cast<double>(from.ratios);
  }
  factor.best_level = HighestLevel(
      {factor.levels[0].ratio, factor.levels[1].ratio, factor.levels[2].ratio});
  factor.mean_delta =
      Delta(factor.levels, [](const LevelResponse& l) { return l.mean; });
  factor.ratio_delta =
      Delta(factor.levels, [](const LevelResponse& l) { return l.ratio; });
  return factor;
}

// The ranks.
void Rank(ResponseTables& tables) {
  // Ranks compares the four factors with one another, so the deltas of all of them must be in
  // tables before this runs.
  std::array<std::optional<double>, 4> mean_deltas;
  std::array<std::optional<double>, 4> ratio_deltas;
  for (int f = 0; f < 4; ++f) {
    mean_deltas[f] = tables.factors[f].mean_delta;
    ratio_deltas[f] = tables.factors[f].ratio_delta;
  }
  const std::array<int, 4> mean_ranks = Ranks(mean_deltas);
  const std::array<int, 4> ratio_ranks = Ranks(ratio_deltas);
  for (int f = 0; f < 4; ++f) {
    tables.factors[f].mean_rank = mean_ranks[f];
    tables.factors[f].ratio_rank = ratio_ranks[f];
  }
}

// The index of a configuration's cell, 0 to 8, in the counts of pair p.
std::size_t PairCell(const std::array<std::uint8_t, 4>& levels,
                     std::size_t p) {
  // The first factor of the pair picks the row and the second the column of a 3 by 3 grid: level
  // indices 2 and 1 give cell 3 * 2 + 1 = 7.
  return 3 * std::size_t{levels[kFactorPairs[p][0]]} +
         levels[kFactorPairs[p][1]];
}

// Adds to tables the analyses of variance of experiments (runs in all):
// of each experiment's mean, weighted by its runs, with the spread of its
// runs; and of each S/N.
void AddAnovas(const std::vector<Experiment>& experiments, std::uint64_t runs,
               ResponseTables& tables) {
  std::vector<Datum> means;
  std::vector<Datum> ratios;
  double within = 0;
  for (const Experiment& experiment : experiments) {
    const RunStatistics& statistics = experiment.runs;
    means.push_back({static_cast<double>(statistics.Runs()), statistics.Mean(),
                     experiment.levels});
    // The deviations of runs from their own experiment's mean, summed over the experiments, are
    // the spread within experiments that the analysis of the means receives.
    within += statistics.SquaredDeviations();
    const std::optional<double> ratio = statistics.Ratio(tables.kind);
    // An experiment yields one S/N however many runs it has, so each weighs 1.
    if (ratio) ratios.push_back({1, *ratio, experiment.levels});
  }
  tables.mean_anova = Anova(means, within, runs);
  // Single S/N values have no replicates, hence a spread within of 0 and a run count equal to the
  // number of ratios.
  tables.ratio_anova = Anova(ratios, 0, ratios.size());
}

// Adds run to analysis, as a confirmation run where confirmation, and
// returns true; otherwise stores in problem why it cannot and returns
// false.
bool TakeRun(ResultsRun& run, bool confirmation, Analysis& analysis,
             Problem& problem) {
  // The fields are checked in the order experiment, replicate, levels, performance, and the first
  // bad one is reported. The replicate must be valid but is not used further: runs are told apart
  // by configuration alone.
  std::uint64_t experiment = 0;
  if (!run.Experiment(experiment)) {
    return CountProblem(run.Line(), "experiment", run.ExperimentText(),
                        problem);
  }
  std::uint64_t replicate = 0;
  if (!run.Replicate(replicate)) {
    return CountProblem(run.Line(), "replicate", run.ReplicateText(), problem);
  }
  Configuration configuration{};
  if (!run.Levels(configuration, problem)) return false;
  double performance = 0;
  if (!run.Performance(performance, problem)) return false;
  // Written as a negated comparison so that a NaN, for which every comparison is false, is refused
  // as well.
  if (!(std::fabs(performance) <= kMaxPerformance)) {
    problem = {run.Line(), RangeProblem(QuotedField(run.PerformanceText()))};
    return false;
  }
  // Add knows nothing of lines and fills in the message alone; the line number is supplied below
  // when it fails.
  const bool added =
      confirmation ? analysis.AddConfirmationRun(experiment, configuration,
                                                 performance, problem.message)
                   : analysis.AddRun(experiment, configuration, performance,
                                     problem.message);
  if (!added) {
    problem.line = run.Line();
    return false;
  }
  return true;
}

}  // namespace

// Pairs of factor indices. PairCell and the pair_balanced flags are indexed by the place in this
// list, so its order matters to both.
const std::array<std::array<int, 2>, 6> kFactorPairs = {
    {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

// The lookups index this table by the enumerator's value, so each row must stand at the place of
// its own kind.
const std::array<SignalToNoiseKind, 4> kSignalToNoiseKinds = {{
    {SignalToNoise::kNominal, "nominal", "nominal-the-best",
     "10 log10(mean^2 / s^2)", "a single run, no spread, or a mean of 0",
     "nominal-the-best: 10 log10(mean\u00b2 / s\u00b2)", true},
    {SignalToNoise::kVariance, "variance", "nominal-the-best (variance only)",
     "-10 log10(s^2)", "a single run, or no spread",
     "nominal-the-best, variance only: \u221210 log10(s\u00b2)", true},
    {SignalToNoise::kSmaller, "smaller", "smaller-the-better",
     "-10 log10(sum of y^2 / n)", "every run 0",
     "smaller-the-better: \u221210 log10(\u03a3y\u00b2 / n)", false},
    {SignalToNoise::kLarger, "larger", "larger-the-better",
     "-10 log10(sum of 1/y^2 / n)", "a run of 0",
     "larger-the-better: \u221210 log10(\u03a3(1/y\u00b2) / n)", false},
}};

// Matches the argument spelling exactly; kind is left untouched when no row matches.
bool ParseSignalToNoise(const std::string& name, SignalToNoise& kind) {
  return std::any_of(kSignalToNoiseKinds.begin(), kSignalToNoiseKinds.end(),
                     [&](const SignalToNoiseKind& row) {
                       if (name != row.argument) return false;
                       kind = row.kind;
                       return true;
                     });
}

const char* SignalToNoiseName(SignalToNoise kind) {
  return kSignalToNoiseKinds[static_cast<std::size_t>(kind)].name;
}

const char* SignalToNoiseFormula(SignalToNoise kind) {
  return kSignalToNoiseKinds[static_cast<std::size_t>(kind)].formula;
}

bool HasStepTwo(SignalToNoise kind) {
  return kSignalToNoiseKinds[static_cast<std::size_t>(kind)].step_two;
}

void RunStatistics::Add(double y) {
  ++runs_;
  // Welford's update, as the answer key has always made it.
  const double delta = y - mean_;
  // The delta is taken before the mean moves and multiplied by the distance after it has moved.
  // For runs 2 and 4, the second has delta 2, moves the mean to 3 and adds 2 * (4 - 3) = 2, which
  // equals (2 - 3)^2 + (4 - 3)^2.
  mean_ += delta / static_cast<double>(runs_);
  squared_deviations_ += delta * (y - mean_);
  sum_of_squares_ += y * y;
  if (y == 0) {
    // A zero has no inverse square, so it is flagged instead of summed, and Ratio gives no
    // larger-the-better figure once the flag is set.
    zero_ = true;
  } else {
    sum_of_inverse_squares_ += 1 / (y * y);
  }
}

std::optional<double> RunStatistics::StandardDeviation() const {
  if (runs_ < 2) return std::nullopt;
  return std::sqrt(squared_deviations_ / static_cast<double>(runs_ - 1));
}

std::optional<double> RunStatistics::Ratio(SignalToNoise kind) const {
  if (runs_ == 0) return std::nullopt;
  const double n = static_cast<double>(runs_);
  switch (kind) {
    case SignalToNoise::kNominal:
    case SignalToNoise::kVariance: {
      // One run has no variance, and a variance of 0 would be divided by or put through a
      // logarithm.
      if (runs_ < 2 || squared_deviations_ == 0) return std::nullopt;
      const double variance = squared_deviations_ / (n - 1);
      if (kind == SignalToNoise::kVariance) {
        return Reported(-10 * std::log10(variance));
      }
      // Runs 9, 10 and 11 have mean 10 and variance 1, giving 10 log10(100 / 1) = 20.
      return Reported(10 * std::log10(mean_ * mean_ / variance));
    }
    case SignalToNoise::kSmaller:
      return Reported(-10 * std::log10(sum_of_squares_ / n));
    case SignalToNoise::kLarger:
      break;
  }
  if (zero_) return std::nullopt;
  return Reported(-10 * std::log10(sum_of_inverse_squares_ / n));
}

std::optional<double> RunStatistics::RatioNoise(SignalToNoise kind,
                                                std::uint64_t runs) const {
  // Estimates the variance, not the standard deviation, of the S/N of a set of runs; runs gives
  // the size of that set, 0 meaning as many as were measured. The mean and the spread always come
  // from the measured runs.
  if (runs_ < 2 || !Ratio(kind)) return std::nullopt;
  const double n = static_cast<double>(runs == 0 ? runs_ : runs);
  // Converts natural logarithms to 10 log10, about 4.343; it is squared at the end because noise
  // is a variance.
  const double scale = 10 / std::log(10.0);
  const double variance = squared_deviations_ / static_cast<double>(runs_ - 1);
  const double square = mean_ * mean_;
  double noise = 0;
  switch (kind) {
    case SignalToNoise::kNominal:
      // For normal runs, the logarithm of a sample variance on n - 1 degrees of freedom has
      // variance trigamma((n - 1) / 2). The second term is the first-order variance of the
      // logarithm of the squared mean, and the two add because mean and variance are then
      // independent.
      noise = Trigamma((n - 1) / 2) + 4 * variance / (n * square);
      break;
    case SignalToNoise::kVariance:
      noise = Trigamma((n - 1) / 2);
      break;
    case SignalToNoise::kSmaller: {
      // The mean of y^2: mean m^2 + s^2, variance (4 m^2 s^2 + 2 s^4) / n.
      const double mean_square = square + variance;
      // The variance of a logarithm is, to first order, the variance of its argument divided by
      // the square of the argument's mean.
      noise = (4 * square * variance + 2 * variance * variance) /
              (n * mean_square * mean_square);
      break;
    }
    case SignalToNoise::kLarger:
      // The mean of 1 / y^2, near 1 / m^2, with variance 4 s^2 / (n m^6).
      noise = 4 * variance / (n * square);
      break;
  }
  return Reported(scale * scale * noise);
}

Configuration LevelsOf(const Experiment& experiment) {
  Configuration configuration{};
  for (int f = 0; f < 4; ++f) {
    // An experiment stores level indices 0 to 2; this turns them back into the factors' actual
    // settings.
    configuration[f] = FactorLevels(f)[experiment.levels[f]];
  }
  return configuration;
}

bool ResponseTables::Balanced() const {
  return std::all_of(factor_balanced.begin(), factor_balanced.end(),
                     [](bool balanced) { return balanced; }) &&
         std::all_of(pair_balanced.begin(), pair_balanced.end(),
                     [](bool balanced) { return balanced; }) &&
         fewest_runs == most_runs;
}

bool Analysis::AddRun(std::uint64_t experiment,
                      const Configuration& configuration, double performance,
                      std::string& problem) {
  // Passing false is a request, not a guarantee: with a design set, Add still files a run outside
  // it as a confirmation.
  return Add(experiment, configuration, performance, false, problem);
}

bool Analysis::AddConfirmationRun(std::uint64_t experiment,
                                  const Configuration& configuration,
                                  double performance, std::string& problem) {
  return Add(experiment, configuration, performance, true, problem);
}

void Analysis::KeepToDesign(const std::vector<Configuration>& design) {
  // Replaces any earlier design. It affects runs added afterwards, as those already filed are not
  // moved; an empty design makes every later run a confirmation.
  design_.emplace();
  design_->fill(false);
  for (const Configuration& row : design) (*design_)[PositionOf(row)] = true;
}

bool Analysis::Add(std::uint64_t experiment,
                   const Configuration& configuration, double performance,
                   bool confirmation, std::string& problem) {
  // All checks come before the first change to the analysis, so a refused run leaves it as it was.
  std::array<std::uint8_t, 4> levels{};
  for (int f = 0; f < 4; ++f) {
    const int index = LevelIndex(configuration[f], FactorLevels(f));
    if (index < 0) {
      problem = NotALevelProblem(Shown(configuration[f]), f);
      return false;
    }
    levels[f] = static_cast<std::uint8_t>(index);
  }
  if (!(std::fabs(performance) <= kMaxPerformance)) {
    problem = RangeProblem(Shown(performance));
    return false;
  }
  const int position = PositionOf(configuration);
  // Consecutive runs with the same experiment number must share a configuration. The comparison is
  // with the last accepted run alone, so a number may return with another configuration after a
  // different number has come between.
  if (started_ && last_number_ == experiment && last_position_ != position) {
    problem = ChangedConfigurationProblem(experiment,
                                          ConfigurationAt(last_position_));
    return false;
  }
  if (design_ && !(*design_)[position]) confirmation = true;
  std::vector<Experiment>& experiments =
      confirmation ? confirmations_ : experiments_;
  // Maps a configuration's position to its index in the chosen list, negative while it has none.
  // Runs of one configuration are thus pooled even under different experiment numbers, and the
  // experiment keeps the number of its first run.
  int& at = (confirmation ? confirmation_at_ : experiment_at_)[position];
  if (at < 0) {
    at = static_cast<int>(experiments.size());
    Experiment next;
    next.number = experiment;
    next.levels = levels;
    experiments.push_back(next);
  }
  experiments[at].runs.Add(performance);
  if (!confirmation) ++runs_;
  started_ = true;
  last_number_ = experiment;
  last_position_ = position;
  return true;
}

ResponseTables Analysis::Tables(SignalToNoise kind) const {
  ResponseTables tables;
  tables.kind = kind;
  tables.runs = runs_;
  tables.experiments = experiments_.size();
  if (!experiments_.empty()) tables.first = LevelsOf(experiments_.front());

  std::array<std::array<LevelTotals, 3>, 4> totals{};
  std::array<std::array<std::uint64_t, 9>, 6> pairs{};
  for (const Experiment& experiment : experiments_) {
    const std::optional<double> ratio = experiment.runs.Ratio(kind);
    for (int f = 0; f < 4; ++f) {
      LevelTotals& level = totals[f][experiment.levels[f]];
      ++level.experiments;
      // With equal run variance s^2, a mean of n runs has variance s^2 / n, so this sum scales the
      // noise of the level's total: experiments of 2 and 4 runs add 0.5 + 0.25 = 0.75.
      level.inverse_runs += 1 / static_cast<double>(experiment.runs.Runs());
      // Each experiment's mean counts once whatever its number of runs, unlike in the analysis of
      // variance, where it is weighted by them.
      level.means += experiment.runs.Mean();
      if (ratio) {
        ++level.ratios;
        level.ratio_sum += *ratio;
      }
    }
    for (std::size_t p = 0; p < kFactorPairs.size(); ++p) {
      ++pairs[p][PairCell(experiment.levels, p)];
    }
    const std::uint64_t runs = experiment.runs.Runs();
    // A most_runs of 0 marks the first experiment, because an experiment is created together with
    // its first run.
    if (tables.most_runs == 0 || runs < tables.fewest_runs) {
      tables.fewest_runs = runs;
    }
    tables.most_runs = std::max(tables.most_runs, runs);
  }
  // Needs a second pass, since the largest run count is known only after all experiments have been
  // seen.
  for (const Experiment& experiment : experiments_) {
    if (experiment.runs.Runs() < tables.most_runs) {
      tables.short_experiments.push_back(
          {experiment.number, experiment.runs.Runs()});
    }
  }

  for (int f = 0; f < 4; ++f) {
    tables.factors[f] = FactorFrom(f, totals[f]);
    const std::array<LevelResponse, 3>& levels = tables.factors[f].levels;
    tables.factor_balanced[f] = std::all_of(
        levels.begin(), levels.end(), [&levels](const LevelResponse& l) {
          return l.experiments == levels[0].experiments;
        });
  }
  // Every experiment sits at exactly one level of each factor, so the counts of one factor add up
  // to the total number of ratios.
  for (const LevelResponse& level : tables.factors[0].levels) {
    tables.ratios += level.ratios;
  }
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const std::array<std::uint64_t, 9>& cells = pairs[p];
    tables.pair_balanced[p] =
        std::all_of(cells.begin(), cells.end(),
                    [&cells](std::uint64_t count) { return count == cells[0]; });
  }
  Rank(tables);

  // Relies on tables.kind, set at the start, to choose the S/N analysed.
  AddAnovas(experiments_, runs_, tables);
  tables.experiment_runs = experiments_;
  return tables;
}

namespace {

// Reads a results table into analysis, its runs confirmation runs or not.
Problem ReadRuns(ByteSource& in, bool confirmation, Analysis& analysis,
                 char& separator) {
  ResultsReader results(in);
  ResultsRun run;
  Problem problem;
  while (results.Next(run)) {
    // Stops at the first bad row; the runs accepted before it stay in the analysis. The separator
    // is handed back on this path too.
    if (!TakeRun(run, confirmation, analysis, problem)) {
      separator = results.Separator();
      return problem;
    }
  }
  separator = results.Separator();
  return results.Failure();
}

}  // namespace

Problem ReadResults(ByteSource& in, Analysis& analysis, char& separator) {
  return ReadRuns(in, false, analysis, separator);
}

Problem ReadConfirmations(ByteSource& in, Analysis& analysis,
                          char& separator) {
  return ReadRuns(in, true, analysis, separator);
}

std::optional<double> ParseTarget(const std::string& text, bool decimal_comma) {
  // In a field of a table separated by semicolons, ParseNumber takes a
  // decimal comma as well as a point.
  double value = 0;
  // The finite test refuses NaN, which the range comparison alone would let through.
  if (!ParseNumber(text, decimal_comma ? ';' : ',', value) || !std::isfinite(value) ||
      std::fabs(value) > kMaxPerformance) {
    return std::nullopt;
  }
  return value;
}

std::string TargetRule() {
  return "a number from " + NumberText(-kMaxPerformance) + " to " +
         NumberText(kMaxPerformance);
}

int HighestLevel(const std::array<std::optional<double>, 3>& averages) {
  int best = -1;
  for (int l = 0; l < 3; ++l) {
    // The strict comparison lets the earlier level win a tie: 12, 15 and 15 give 1. Missing
    // averages are skipped, and -1 means there were none.
    if (averages[l] && (best < 0 || *averages[l] > *averages[best])) best = l;
  }
  return best;
}

Configuration StepOneLevels(const ResponseTables& tables) {
  Configuration at{};
  for (int f = 0; f < 4; ++f) {
    const int best = tables.factors[f].best_level;
    // Falls back to a factor's first level when no level has an S/N, so the result is always a
    // valid configuration, but one that then reflects no measurement.
    at[f] = FactorLevels(f)[best < 0 ? 0 : best];
  }
  return at;
}
