/*
 * Turns runs, taken one at a time, into statistics per experiment, response tables, and the text
 * and CSV that report them. ReadResults passes each row through TakeRun to Analysis::AddRun, which
 * extends the last experiment or closes it and starts another. Closed experiments are summed by
 * factor level and by pair of levels, while the last one stays open; Tables adds it to a copy of
 * those sums, so it can be called between runs. Tables then has FactorFrom average the sums and
 * Rank compare the factors. The Describe and Csv functions only format what these computed.
 */
#include "analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "factors.h"
#include "format.h"
#include "problem.h"
#include "results.h"
#include "table.h"

namespace {

// The number of SignalToNoise values. Close casts 0 to kKinds - 1 back to the enum and uses them
// as indexes into LevelSums::ratios and ratio_sums, so those arrays need at least this many
// places.
constexpr int kKinds = 4;

int KindIndex(SignalToNoise kind) { return static_cast<int>(kind); }

// A ratio as reported: none unless finite, and 0 rather than -0.
std::optional<double> Reported(double value) {
  // The formulas lean on this test: log10(0) is minus infinity, so a mean of 0, or a sum of
  // squares of 0, ends here as no ratio.
  if (!std::isfinite(value)) return std::nullopt;
  // -10 * log10(1) is -0; adding 0.0 makes it 0 and leaves other values alone.
  return value + 0.0;
}

// value as doe-sim prints a performance (0 rather than -0), with a
// decimal comma in a table separated by semicolons.
std::string Shown(double value, char separator = ',') {
  return NumberText(value + 0.0, separator);
}

std::string Shown(const std::optional<double>& value, const char* missing,
                  char separator = ',') {
  return value ? Shown(*value, separator) : missing;
}

// text right-aligned in width, after at least one space unless first.
void Cell(std::string& line, const std::string& text, std::size_t width,
          bool first = false) {
  // A text too long for its column is never cut: it takes one space, and the cells after it move
  // right.
  std::size_t pad = text.size() < width ? width - text.size() : 0;
  if (!first && pad == 0) pad = 1;
  line.append(pad, ' ');
  line += text;
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// The ranks of deltas: 1 + how many are larger; 0 where there is none.
std::array<int, 4> Ranks(const std::array<std::optional<double>, 4>& deltas) {
  // Deltas of 5, 3, 5 and none rank 1, 3, 1 and 0: two are larger than 3, so no factor gets rank
  // 2.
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
  int count = 0;
  double low = 0;
  double high = 0;
  for (const LevelResponse& level : levels) {
    const std::optional<double> value = get(level);
    if (!value) continue;
    // The first value sets both bounds, since the starting zeros are not data: ratios of -12 and
    // -8 must give 4, and a high left at 0 would give 12.
    if (count == 0 || *value < low) low = *value;
    if (count == 0 || *value > high) high = *value;
    ++count;
  }
  if (count < 2) return std::nullopt;
  return high - low;
}

// Why an experiment of kind may have no ratio.
const char* MissingRatioReason(SignalToNoise kind) {
  return kSignalToNoiseKinds[static_cast<std::size_t>(kind)].missing;
}

// Stores in problem why field, the experiment or replicate (what) of a
// run on line, is not one; returns false.
bool CountProblem(long line, const char* what, const std::string& field,
                  Problem& problem) {
  problem = {line, std::string("the ") + what + ' ' + QuotedField(field) +
                       " is not a whole number from 1 to 9007199254740992 "
                       "(2^53)"};
  return false;
}

// Takes the performance already as text, because TakeRun quotes the field as it stands in the
// table, while AddRun has only the number to print.
std::string RangeProblem(const std::string& shown) {
  return "the performance " + shown + " is beyond " +
         Shown(-kMaxPerformance) + " to " + Shown(kMaxPerformance);
}

// The response table of one figure: a row per level, delta and rank.
template <typename Get>
std::string ResponseTable(const ResponseTables& tables, const char* title,
                          Get get, std::optional<double> FactorResponse::*delta,
                          int FactorResponse::*rank) {
  // The length of "level" and "delta"; "rank " carries a trailing space and the level numbers are
  // padded to the same length, so that the columns line up.
  constexpr std::size_t kFirst = 5;
  constexpr std::size_t kWidth = 11;
  std::string text = std::string(title) + "\n";
  std::string line;
  Cell(line, "level", kFirst, true);
  for (const FactorResponse& factor : tables.factors) {
    Cell(line, std::string(1, factor.name), kWidth);
  }
  text += line + "\n";
  for (int l = 0; l < 3; ++l) {
    line = std::to_string(l + 1);
    line.resize(kFirst, ' ');
    for (const FactorResponse& factor : tables.factors) {
      Cell(line, Shown(get(factor.levels[l]), "-"), kWidth);
    }
    text += line + "\n";
  }
  line = "delta";
  for (const FactorResponse& factor : tables.factors) {
    Cell(line, Shown(factor.*delta, "-"), kWidth);
  }
  text += line + "\n";
  line = "rank ";
  for (const FactorResponse& factor : tables.factors) {
    Cell(line, factor.*rank > 0 ? std::to_string(factor.*rank) : "-", kWidth);
  }
  return text + line + "\n";
}

// The widest a line of notes is wrapped to.
constexpr std::size_t kLineWidth = 78;

// text, lines that end with line ends, each wrapped at spaces to
// kLineWidth; the lines a line is wrapped into are indented to its text
// after a leading "- " or "2. ".
std::string Wrapped(const std::string& text) {
  // The text must be empty or end with a line end. Without the last one, find returns npos, end +
  // 1 wraps round to 0, and the loop would begin again from the start.
  std::string wrapped;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    std::size_t indent = 0;
    if (line.compare(0, 2, "- ") == 0) indent = 2;
    if (line.size() > 2 && line[0] >= '0' && line[0] <= '9' &&
        line.compare(1, 2, ". ") == 0) {
      indent = 3;
    }
    while (line.size() > kLineWidth) {
      // A space at index 78 still qualifies, as the piece before it is then exactly 78 characters
      // long.
      const std::size_t space = line.rfind(' ', kLineWidth);
      // A continuation line begins with indent spaces, and breaking at one of those would put out
      // a blank piece without shortening the line. A word too long for the width therefore stays
      // whole and sticks out.
      if (space == std::string::npos || space <= indent) break;
      wrapped += line.substr(0, space) + "\n";
      line = std::string(indent, ' ') + line.substr(space + 1);
    }
    wrapped += line + "\n";
  }
  return wrapped;
}

// Which experiments the S/N averages leave out, if any.
std::string MissingRatios(const ResponseTables& tables) {
  // Holds for an empty analysis too, where both are 0, so nothing is said of it.
  if (tables.ratios == tables.experiments) return "";
  const std::uint64_t missing = tables.experiments - tables.ratios;
  const std::string why = MissingRatioReason(tables.kind);
  if (tables.ratios == 0) return "No experiment has an S/N (" + why + ").\n";
  return std::to_string(missing) + " of the " +
         std::to_string(tables.experiments) + " experiments " +
         (missing == 1 ? "has" : "have") + " no S/N (" + why +
         "); the S/N averages leave " + (missing == 1 ? "it" : "them") +
         " out.\n";
}

// How factor's levels do not come equally often.
std::string UnequalLevels(const FactorResponse& factor, int f) {
  // Called only for a factor whose levels are uneven, so at least one level has experiments. run
  // ends as the last such level, which is the only one when levels_run is 1.
  int levels_run = 0;
  int run = 0;
  for (int l = 0; l < 3; ++l) {
    if (factor.levels[l].experiments > 0) {
      ++levels_run;
      run = l;
    }
  }
  if (levels_run == 1) {
    return std::string("- ") + factor.name + " was run at " +
           Shown(factor.levels[run].level) +
           " only, so its effect does not show\n";
  }
  return std::string("- ") + factor.name + "'s levels " + LevelList(f) +
         " come in " + std::to_string(factor.levels[0].experiments) + ", " +
         std::to_string(factor.levels[1].experiments) + " and " +
         std::to_string(factor.levels[2].experiments) + " experiments\n";
}

// How the design is not balanced, if it is not.
std::string Unbalanced(const ResponseTables& tables) {
  if (tables.Balanced()) return "";
  std::string text =
      "The design is not balanced, so the level averages mix the effects of "
      "the factors:\n";
  bool levels_balanced = true;
  for (int f = 0; f < 4; ++f) {
    if (tables.factor_balanced[f]) continue;
    levels_balanced = false;
    text += UnequalLevels(tables.factors[f], f);
  }
  // Pairs are worth a word only where each factor's levels are even.
  std::string pairs;
  // An uneven factor spoils its pairs by itself: if all nine cells of a pair were equal, each
  // level would count three times a cell, and both factors would be even. The reverse does not
  // hold: three experiments at levels 1, 2 and 3 of every factor are even, yet fill only three of
  // the nine cells.
  for (std::size_t p = 0; levels_balanced && p < kFactorPairs.size(); ++p) {
    if (tables.pair_balanced[p]) continue;
    if (!pairs.empty()) pairs += ", ";
    pairs += std::string(1, kFactorName[kFactorPairs[p][0]]) + " with " +
             kFactorName[kFactorPairs[p][1]];
  }
  if (!pairs.empty()) {
    text += "- the pairs of levels do not come together equally often: " +
            pairs + "\n";
  }
  if (tables.fewest_runs != tables.most_runs) {
    text += "- the experiments have from " +
            std::to_string(tables.fewest_runs) + " to " +
            std::to_string(tables.most_runs) +
            " runs, so their means and S/N are not equally sure\n";
  }
  return text;
}

// The two-step reading: the levels of highest S/N, then the adjustment
// factor.
std::string TwoSteps(const ResponseTables& tables) {
  // Past this test some experiment has a ratio, and as it counts at one level of every factor,
  // Tables has found each factor a best_level.
  if (tables.ratios == 0) return "";
  std::string best;
  for (const FactorResponse& factor : tables.factors) {
    if (!best.empty()) best += ", ";
    best += factor.name;
    best += " = ";
    best += factor.best_level < 0 ? "-" : Shown(factor.levels[factor.best_level].level);
  }
  if (tables.kind == SignalToNoise::kSmaller ||
      tables.kind == SignalToNoise::kLarger) {
    return "Levels of highest S/N: " + best + "\n";
  }
  std::string text = "Two-step reading:\n1. Levels of highest S/N: " + best + "\n";
  // Happens when the experiments with a ratio share one level of each factor, as when there is
  // only one such experiment: best levels exist, but no deltas.
  if (tables.largest_ratio < 0) {
    return text +
           "2. No adjustment factor: no factor has an S/N at two levels or "
           "more\n";
  }
  // Rank chooses largest_ratio only among factors with a ratio_delta, and adjustment only among
  // those that have a mean_delta as well, so both deltas are read below without a test.
  const FactorResponse& largest = tables.factors[tables.largest_ratio];
  const std::string small = "whose S/N delta is at most half of " +
                            std::string(1, largest.name) + "'s (" +
                            Shown(*largest.ratio_delta) + " dB)";
  if (tables.adjustment < 0) {
    return text + "2. No adjustment factor: no factor " + small +
           " moves the mean\n";
  }
  const FactorResponse& adjustment = tables.factors[tables.adjustment];
  const std::string name(1, adjustment.name);
  return text + "2. Adjustment factor: " + name +
         ", which moves the mean most (delta " + Shown(*adjustment.mean_delta) +
         ") of the factors " + small + "; set the others as in step 1, and " +
         name + " to bring the mean onto its target\n";
}

// A level's sums for one kind of S/N.
struct LevelTotals {
  // One kind's share of Analysis::LevelSums. Tables fills it by position, so the order of these
  // fields matters.
  std::uint64_t experiments;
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
    if (from.experiments > 0) {
      // Each experiment weighs the same however many runs it has: means of 10 from one run and 20
      // from three average to 15, not 17.5.
      level.mean = from.means / static_cast<double>(from.experiments);
    }
    level.ratios = from.ratios;
    // A level without ratios keeps an empty ratio and cannot become best_level, so the comparison
    // below always finds a ratio at the best level so far.
    if (from.ratios == 0) continue;
    level.ratio = from.ratio_sum / static_cast<double>(from.ratios);
    if (factor.best_level < 0 ||
        *level.ratio > *factor.levels[factor.best_level].ratio) {
      factor.best_level = l;
    }
  }
  factor.mean_delta =
      Delta(factor.levels, [](const LevelResponse& l) { return l.mean; });
  factor.ratio_delta =
      Delta(factor.levels, [](const LevelResponse& l) { return l.ratio; });
  return factor;
}

// The ranks, the factor of largest S/N delta and the adjustment factor.
void Rank(ResponseTables& tables) {
  std::array<std::optional<double>, 4> mean_deltas;
  std::array<std::optional<double>, 4> ratio_deltas;
  for (int f = 0; f < 4; ++f) {
    mean_deltas[f] = tables.factors[f].mean_delta;
    ratio_deltas[f] = tables.factors[f].ratio_delta;
  }
  const std::array<int, 4> mean_ranks = Ranks(mean_deltas);
  const std::array<int, 4> ratio_ranks = Ranks(ratio_deltas);
  // This reference, like adjustment below, writes straight into tables and relies on the field
  // starting at -1, so Rank expects tables fresh from Tables, with the factors filled in.
  int& largest = tables.largest_ratio;
  for (int f = 0; f < 4; ++f) {
    tables.factors[f].mean_rank = mean_ranks[f];
    tables.factors[f].ratio_rank = ratio_ranks[f];
    if (ratio_deltas[f] &&
        (largest < 0 || *ratio_deltas[f] > *ratio_deltas[largest])) {
      largest = f;
    }
  }
  if (largest < 0 || (tables.kind != SignalToNoise::kNominal &&
                      tables.kind != SignalToNoise::kVariance)) {
    return;
  }
  // With ratio deltas of 8, 3, 1 and 5 and mean deltas of 2, 6, 9 and 20, small is 4. B and C
  // qualify and C is chosen for its 9; D moves the mean more, but its 5 is above 4.
  const double small = kSmallRatioShare * *ratio_deltas[largest];
  int& adjustment = tables.adjustment;
  for (int f = 0; f < 4; ++f) {
    // The factor of largest ratio delta can pass only when that delta is 0, since otherwise it
    // exceeds half of itself. The test for a mean delta above 0 keeps out factors that could not
    // move the mean at all.
    const bool candidate = ratio_deltas[f] && *ratio_deltas[f] <= small &&
                           mean_deltas[f] && *mean_deltas[f] > 0;
    if (candidate &&
        (adjustment < 0 || *mean_deltas[f] > *mean_deltas[adjustment])) {
      adjustment = f;
    }
  }
}

// The index of a configuration's cell, 0 to 8, in the counts of pair p.
std::size_t PairCell(const std::array<std::uint8_t, 4>& levels,
                     std::size_t p) {
  // The first factor's index picks the row and the second's the column: indexes 2 and 1 give 3 * 2
  // + 1 = 7.
  return 3 * std::size_t{levels[kFactorPairs[p][0]]} +
         levels[kFactorPairs[p][1]];
}

// Adds run to analysis and returns true; otherwise stores in problem why
// it cannot and returns false.
bool TakeRun(ResultsRun& run, Analysis& analysis, Problem& problem) {
  // The fields are checked one after another and the first bad one is reported. Nothing reaches
  // analysis until AddRun, so a row refused here leaves no trace in it.
  std::uint64_t experiment = 0;
  if (!run.Experiment(experiment)) {
    return CountProblem(run.Line(), "experiment", run.ExperimentText(),
                        problem);
  }
  // Read only to check it; the value goes no further, and a repeated replicate number is not
  // noticed.
  std::uint64_t replicate = 0;
  if (!run.Replicate(replicate)) {
    return CountProblem(run.Line(), "replicate", run.ReplicateText(), problem);
  }
  Configuration configuration{};
  if (!run.Levels(configuration, problem)) return false;
  double performance = 0;
  if (!run.Performance(performance, problem)) return false;
  // AddRun makes the same test, but making it here first lets the message quote the field as
  // written. The negated form also refuses NaN, for which every comparison is false.
  if (!(std::fabs(performance) <= kMaxPerformance)) {
    problem = {run.Line(), RangeProblem(QuotedField(run.PerformanceText()))};
    return false;
  }
  // AddRun knows nothing of lines and fills in the message alone, so the line is added after a
  // refusal.
  if (!analysis.AddRun(experiment, configuration, performance,
                       problem.message)) {
    problem.line = run.Line();
    return false;
  }
  return true;
}

}  // namespace

// Each number is a factor's index, 0 for A to 3 for D. A pair's place here is also its place in
// closed_pairs_, and its first factor is the row in PairCell.
const std::array<std::array<int, 2>, 6> kFactorPairs = {
    {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

// The name, formula and missing reason are looked up with the enum's value as the index, so a row
// out of order would describe the wrong kind. Only ParseSignalToNoise searches the rows.
const std::array<SignalToNoiseKind, 4> kSignalToNoiseKinds = {{
    {SignalToNoise::kNominal, "nominal", "nominal-the-best",
     "10 log10(mean^2 / s^2)", "a single run, no spread, or a mean of 0",
     "nominal-the-best: 10 log10(mean\u00b2 / s\u00b2)"},
    {SignalToNoise::kVariance, "variance", "nominal-the-best (variance only)",
     "-10 log10(s^2)", "a single run, or no spread",
     "nominal-the-best, variance only: \u221210 log10(s\u00b2)"},
    {SignalToNoise::kSmaller, "smaller", "smaller-the-better",
     "-10 log10(sum of y^2 / n)", "every run 0",
     "smaller-the-better: \u221210 log10(\u03a3y\u00b2 / n)"},
    {SignalToNoise::kLarger, "larger", "larger-the-better",
     "-10 log10(sum of 1/y^2 / n)", "a run of 0",
     "larger-the-better: \u221210 log10(\u03a3(1/y\u00b2) / n)"},
}};

bool ParseSignalToNoise(const std::string& name, SignalToNoise& kind) {
  // Used as a search: the lambda stores the kind on the first match, which also ends it. The match
  // is exact, so capitals are not accepted.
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

void RunStatistics::Add(double y) {
  // Counted first, because the mean's update divides by the number of runs including this one.
  ++runs_;
  // Welford's update, as the answer key has always made it.
  const double delta = y - mean_;
  mean_ += delta / static_cast<double>(runs_);
  // One factor is the distance from the old mean and the other from the new, so this must follow
  // the mean's update. Runs of 2, 4 and 9 add 0, 2 * 1 and 6 * 4, giving 26 about a mean of 5, the
  // same as 9 + 1 + 16.
  squared_deviations_ += delta * (y - mean_);
  sum_of_squares_ += y * y;
  if (y == 0) {
    zero_ = true;
  } else {
    // For a y so small that y * y underflows to 0 this adds infinity, which Reported later turns
    // into no ratio for kLarger.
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
      // Tested before the variance is used as a divisor or in a logarithm; runs of 5, 5 and 5 have
      // no ratio of either kind.
      if (runs_ < 2 || squared_deviations_ == 0) return std::nullopt;
      const double variance = squared_deviations_ / (n - 1);
      if (kind == SignalToNoise::kVariance) {
        return Reported(-10 * std::log10(variance));
      }
      // Runs of 2, 4 and 9 have mean 5 and variance 13, so 25 / 13 gives about 2.84 dB; for
      // kVariance they give about -11.14 dB.
      return Reported(10 * std::log10(mean_ * mean_ / variance));
    }
    case SignalToNoise::kSmaller:
      // Runs of 3 and 4 give 25 / 2 = 12.5, or about -10.97 dB.
      return Reported(-10 * std::log10(sum_of_squares_ / n));
    case SignalToNoise::kLarger:
      break;
  }
  // Add leaves zeros out of the sum of inverse squares, so without this test a run of 0 would
  // count in n but not in the sum, and the ratio would come out too high.
  if (zero_) return std::nullopt;
  return Reported(-10 * std::log10(sum_of_inverse_squares_ / n));
}

Configuration LevelsOf(const Experiment& experiment) {
  Configuration configuration{};
  for (int f = 0; f < 4; ++f) {
    configuration[f] = FactorLevels(f)[experiment.levels[f]];
  }
  return configuration;
}

bool ResponseTables::Balanced() const {
  // True without experiments, when every count is 0, so Unbalanced has nothing to say of an empty
  // analysis.
  return std::all_of(factor_balanced.begin(), factor_balanced.end(),
                     [](bool balanced) { return balanced; }) &&
         std::all_of(pair_balanced.begin(), pair_balanced.end(),
                     [](bool balanced) { return balanced; }) &&
         fewest_runs == most_runs;
}

bool Analysis::AddRun(std::uint64_t experiment,
                      const Configuration& configuration, double performance,
                      std::string& problem) {
  // Every refusal below returns before anything is changed, which is what lets a caller go on
  // using the analysis after one. Keep new checks ahead of the first change.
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
  if (!experiments_.empty() && experiments_.back().number == experiment) {
    Experiment& last = experiments_.back();
    // Levels are compared as indexes, so two configurations are the same exactly when LevelIndex
    // maps them to the same levels.
    if (levels != last.levels) {
      problem = ChangedConfigurationProblem(experiment, LevelsOf(last));
      return false;
    }
    last.runs.Add(performance);
    ++runs_;
    return true;
  }
  // The current experiment was dealt with above, so a number found here belongs to an earlier one.
  // Its statistics are already in the closed sums and can take no more runs.
  if (Seen(experiment)) {
    problem = "experiment " + std::to_string(experiment) +
              " comes again, after experiment " +
              std::to_string(experiments_.back().number) +
              ": an experiment's runs must come one after another, as they "
              "were made";
    return false;
  }
  if (!experiments_.empty()) {
    // Must come before the push_back below: Close reads the last experiment, which is still the
    // one now ending. Each experiment is thus closed exactly once, when its successor starts.
    Close();
    // After experiments 1, 2 and 5, a 3 ends the increasing order: the set takes 1, 2 and 5 here
    // and 3 just below. in_order_ never becomes true again, so this copying happens at most once.
    if (in_order_ && experiment < experiments_.back().number) {
      in_order_ = false;
      numbers_.reserve(experiments_.size() * 2);
      for (const Experiment& before : experiments_) {
        numbers_.insert(before.number);
      }
    }
  }
  // Outside the block above so that every later experiment enters the set too; Seen looks nowhere
  // else from then on.
  if (!in_order_) numbers_.insert(experiment);
  Experiment next;
  next.number = experiment;
  next.levels = levels;
  next.runs.Add(performance);
  experiments_.push_back(next);
  ++runs_;
  return true;
}

bool Analysis::Seen(std::uint64_t number) const {
  if (!in_order_) return numbers_.count(number) > 0;
  // The usual case in a table sorted by experiment: a number above the last is above them all, and
  // needs no search.
  if (experiments_.empty() || number > experiments_.back().number) {
    return false;
  }
  // Finds the first number not below the one sought, which may be a larger one: among 1, 2 and 5,
  // a search for 3 stops at 5, so equality is tested after it.
  const auto found = std::lower_bound(
      experiments_.begin(), experiments_.end(), number,
      [](const Experiment& e, std::uint64_t n) { return e.number < n; });
  return found != experiments_.end() && found->number == number;
}

void Analysis::Close() {
  // There must be an experiment to close; AddRun checks that before calling.
  const Experiment& last = experiments_.back();
  for (int f = 0; f < 4; ++f) {
    LevelSums& sums = closed_[f][last.levels[f]];
    ++sums.experiments;
    sums.means += last.runs.Mean();
    // All kinds are summed, as the kind wanted is known only when Tables is called. An experiment
    // may count for some kinds and not others, hence a separate count for each.
    for (int k = 0; k < kKinds; ++k) {
      const std::optional<double> ratio =
          last.runs.Ratio(static_cast<SignalToNoise>(k));
      if (ratio) {
        ++sums.ratios[k];
        sums.ratio_sums[k] += *ratio;
      }
    }
  }
  for (std::size_t p = 0; p < kFactorPairs.size(); ++p) {
    ++closed_pairs_[p][PairCell(last.levels, p)];
  }
  const std::uint64_t runs = last.runs.Runs();
  // An experiment has at least one run, so a most of 0 means that none was closed yet. Without
  // that test the fewest would stay at its initial 0.
  if (closed_most_runs_ == 0 || runs < closed_fewest_runs_) {
    closed_fewest_runs_ = runs;
  }
  closed_most_runs_ = std::max(closed_most_runs_, runs);
}

ResponseTables Analysis::Tables(SignalToNoise kind) const {
  const int k = KindIndex(kind);
  ResponseTables tables;
  tables.kind = kind;
  tables.runs = runs_;
  tables.experiments = experiments_.size();
  tables.fewest_runs = closed_fewest_runs_;
  tables.most_runs = closed_most_runs_;

  // The closed sums for kind, and the last experiment as it is now.
  std::array<std::array<LevelTotals, 3>, 4> totals{};
  for (int f = 0; f < 4; ++f) {
    for (int l = 0; l < 3; ++l) {
      const LevelSums& from = closed_[f][l];
      totals[f][l] = {from.experiments, from.means, from.ratios[k],
                      from.ratio_sums[k]};
    }
  }
  // A copy, like totals, because the open experiment is added below only for this answer; added to
  // the members, it would be counted again by the next call and by Close.
  std::array<std::array<std::uint64_t, 9>, 6> pairs = closed_pairs_;
  if (!experiments_.empty()) {
    const Experiment& last = experiments_.back();
    // From here to the run counts this repeats for one kind what Close does for all, so a change
    // to what one sums must be made in the other.
    const std::optional<double> ratio = last.runs.Ratio(kind);
    for (int f = 0; f < 4; ++f) {
      LevelTotals& level = totals[f][last.levels[f]];
      ++level.experiments;
      level.means += last.runs.Mean();
      if (ratio) {
        ++level.ratios;
        level.ratio_sum += *ratio;
      }
    }
    for (std::size_t p = 0; p < kFactorPairs.size(); ++p) {
      ++pairs[p][PairCell(last.levels, p)];
    }
    const std::uint64_t runs = last.runs.Runs();
    if (tables.most_runs == 0 || runs < tables.fewest_runs) {
      tables.fewest_runs = runs;
    }
    tables.most_runs = std::max(tables.most_runs, runs);
  }

  for (int f = 0; f < 4; ++f) {
    tables.factors[f] = FactorFrom(f, totals[f]);
    const std::array<LevelResponse, 3>& levels = tables.factors[f].levels;
    tables.factor_balanced[f] = std::all_of(
        levels.begin(), levels.end(), [&levels](const LevelResponse& l) {
          return l.experiments == levels[0].experiments;
        });
  }
  // An experiment stands at exactly one level of each factor, so one factor's counts add up to the
  // total; summing all four would count it four times.
  for (const LevelResponse& level : tables.factors[0].levels) {
    tables.ratios += level.ratios;
  }
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const std::array<std::uint64_t, 9>& cells = pairs[p];
    tables.pair_balanced[p] =
        std::all_of(cells.begin(), cells.end(),
                    [&cells](std::uint64_t count) { return count == cells[0]; });
  }
  // Comes last, as it compares the deltas that FactorFrom worked out.
  Rank(tables);
  return tables;
}

Problem ReadResults(ByteSource& in, Analysis& analysis, char& separator) {
  ResultsReader results(in);
  ResultsRun run;
  Problem problem;
  // Next gives false both at the end of the table and when reading fails; Failure, returned after
  // the loop, tells which by its message.
  while (results.Next(run)) {
    if (!TakeRun(run, analysis, problem)) {
      // Stored on this way out as well, so that the caller learns the separator even when a run is
      // refused.
      separator = results.Separator();
      return problem;
    }
  }
  separator = results.Separator();
  return results.Failure();
}

std::string DescribeRuns(const ResponseTables& tables) {
  std::string text = Plural(tables.runs, "run", "runs") + " in " +
                     Plural(tables.experiments, "experiment", "experiments");
  // With one experiment the count per experiment would only repeat the total. Uneven counts are
  // given as a range: "20 runs in 9 experiments, 2 to 3 runs each".
  if (tables.experiments > 1) {
    text += ", " + std::to_string(tables.fewest_runs);
    if (tables.most_runs != tables.fewest_runs) {
      text += " to " + std::to_string(tables.most_runs);
    }
    text += tables.most_runs == 1 ? " run each" : " runs each";
  }
  return text + "\nS/N: " + SignalToNoiseName(tables.kind) + ", " +
         SignalToNoiseFormula(tables.kind) + ", in dB\n";
}

namespace {

// Shared by ExperimentsHeading and ExperimentLine, which must add their cells in the same order
// for the columns to meet. The first is the length of the word "experiment".
constexpr std::size_t kExperimentWidth = 10;
constexpr std::size_t kLevelWidth = 5;
constexpr std::size_t kRunsWidth = 6;
constexpr std::size_t kNumberWidth = 11;

}  // namespace

std::string ExperimentsHeading() {
  std::string line;
  Cell(line, "experiment", kExperimentWidth, true);
  for (const char name : kFactorName) Cell(line, std::string(1, name), kLevelWidth);
  Cell(line, "runs", kRunsWidth);
  Cell(line, "mean", kNumberWidth);
  Cell(line, "sd", kNumberWidth);
  Cell(line, "S/N", kNumberWidth);
  return line + "\n";
}

std::string ExperimentLine(const Experiment& experiment, SignalToNoise kind) {
  std::string line;
  Cell(line, std::to_string(experiment.number), kExperimentWidth, true);
  for (const double level : LevelsOf(experiment)) {
    Cell(line, Shown(level), kLevelWidth);
  }
  const RunStatistics& runs = experiment.runs;
  Cell(line, std::to_string(runs.Runs()), kRunsWidth);
  Cell(line, Shown(runs.Mean()), kNumberWidth);
  Cell(line, Shown(runs.StandardDeviation(), "-"), kNumberWidth);
  Cell(line, Shown(runs.Ratio(kind), "-"), kNumberWidth);
  return line + "\n";
}

std::string DescribeTables(const ResponseTables& tables) {
  std::string text = ResponseTable(
      tables, "Response table of the means",
      [](const LevelResponse& l) { return l.mean; },
      &FactorResponse::mean_delta, &FactorResponse::mean_rank);
  text += "\n";
  text += ResponseTable(
      tables, "Response table of the S/N (dB)",
      [](const LevelResponse& l) { return l.ratio; },
      &FactorResponse::ratio_delta, &FactorResponse::ratio_rank);
  // The tables name their rows only 1, 2 and 3, since each factor has its own values for them;
  // this legend gives those values.
  text += "\nLevels 1, 2, 3:";
  for (int f = 0; f < 4; ++f) {
    text += std::string(f == 0 ? " " : "; ") + kFactorName[f] + ' ' +
            LevelList(f);
  }
  text += "\n";
  // Both parts are empty or end with a line end, as Wrapped needs, and so is their sum.
  const std::string notes = Wrapped(MissingRatios(tables) + Unbalanced(tables));
  if (!notes.empty()) text += "\n" + notes;
  const std::string steps = Wrapped(TwoSteps(tables));
  if (!steps.empty()) text += "\n" + steps;
  return text;
}

std::string DescribeReading(const ResponseTables& tables) {
  const std::string notes = MissingRatios(tables) + Unbalanced(tables);
  const std::string steps = TwoSteps(tables);
  // The blank line goes in only between two paragraphs, never before or after a single one.
  return notes + (notes.empty() || steps.empty() ? "" : "\n") + steps;
}

std::string ExperimentsCsvHeader(char separator) {
  std::string text = "experiment,A,B,C,D,runs,mean,sd,sn\n";
  // Works because no column name contains a comma.
  std::replace(text.begin(), text.end(), ',', separator);
  return text;
}

std::string ExperimentCsvRow(const Experiment& experiment, SignalToNoise kind,
                             char separator) {
  std::string row = std::to_string(experiment.number);
  for (const double level : LevelsOf(experiment)) {
    row += separator;
    // The separator goes to Shown too, as it decides the decimal sign: with ';' a decimal comma
    // cannot be taken for the end of a field.
    row += Shown(level, separator);
  }
  const RunStatistics& runs = experiment.runs;
  row += separator;
  row += std::to_string(runs.Runs());
  row += separator;
  row += Shown(runs.Mean(), separator);
  row += separator;
  // A missing value still leaves its separators in place, so each row has the ten fields of the
  // header.
  row += Shown(runs.StandardDeviation(), "", separator);
  row += separator;
  row += Shown(runs.Ratio(kind), "", separator);
  return row + "\n";
}

std::string EffectsCsvHeader(char separator) {
  std::string text = "factor,level,mean,sn\n";
  std::replace(text.begin(), text.end(), ',', separator);
  return text;
}

std::string EffectsCsv(const ResponseTables& tables, char separator) {
  std::string text = EffectsCsvHeader(separator);
  for (const FactorResponse& factor : tables.factors) {
    // A level without experiments gets its row as well, with mean and sn empty, so the table has
    // twelve rows whatever was run.
    for (const LevelResponse& level : factor.levels) {
      text += factor.name;
      text += separator;
      text += Shown(level.level, separator);
      text += separator;
      text += Shown(level.mean, "", separator);
      text += separator;
      text += Shown(level.ratio, "", separator);
      text += "\n";
    }
  }
  return text;
}
