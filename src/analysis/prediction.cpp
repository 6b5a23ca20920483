#include "analysis/prediction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/anova.h"
#include "analysis/runs.h"
#include "factors.h"
#include "files/results.h"
#include "position.h"

namespace {

// The variance of a sum of independent estimated variances, each with its
// df, and Satterthwaite's df for the sum: that of the chi-square with the
// sum's mean and variance, the sum^2 / the sum over the parts of part^2 /
// its df, each part taken relative to the largest, so that no square of a
// large variance is formed.
class Satterthwaite {
 public:
  void Add(double variance, double df) {
    if (variance > largest_) {
      const double rescale = largest_ / variance;
      spread_ *= rescale * rescale;
      largest_ = variance;
    }
    if (variance > 0) spread_ += (variance / largest_) * (variance / largest_) / df;
    sum_ += variance;
  }

  double Variance() const { return sum_; }

  // None where the sum is 0: nothing spreads.
  std::optional<double> Df() const {
    if (!(sum_ > 0)) return std::nullopt;
    const double relative = sum_ / largest_;
    return relative * relative / spread_;
  }

  // The half-width of the interval that leaves out a share tail on each
  // side (0.025 for 95%): t with Df() times the square root of the
  // variance; 0 where nothing spreads.
  std::optional<double> HalfWidth(double tail = 0.025) const {
    const std::optional<double> df = Df();
    if (!df) return 0.0;
    return Reported(UpperT(*df, tail) * std::sqrt(sum_));
  }

 private:
  double sum_ = 0;
  double largest_ = 0;
  double spread_ = 0;  // the sum of (part / largest_)^2 / its df
};

// The variance of the runs at every configuration, from the variances of
// the experiments of two runs or more: a model of their logs, as the
// factors' main effects, each factor's shrunk towards none as far as the
// noise of the logs says it may be noise (empirical Bayes). The log of a
// variance s^2 of n runs of normal noise is that of the true variance plus
// the log of a chi-square over its df, k = n - 1, whose mean, digamma(k/2)
// - ln(k/2), is taken off, and whose variance, trigamma(k/2), is known
// whatever the true variance: 1.64 for 3 runs, 0.25 for 10. At each level
// of a factor, the average of the logs of its experiments, less that of
// all, d, has a known sampling variance v; the factor's levels spread
// truly by t^2, the average over its levels of d^2 - v where positive
// (method of moments), and each d is shrunk to d t^2 / (t^2 + v). A
// configuration's variance is exp of the sum of the shrunk effects at its
// levels and the average, plus half their remaining uncertainty: the mean
// of a variance whose log is normal.
//
// A configuration's own variance of three runs is too unsure to stand on
// its own, and too tied to the levels the S/N chose: the levels of highest
// S/N are those whose runs happened to spread least, so that a prediction
// there measured by its experiments' own spreads covers the true mean in
// far fewer than 95% of sessions. The model, built from every experiment,
// does not lean on those few.
class Dispersion {
 public:
  explicit Dispersion(const std::vector<Experiment>& experiments) {
    double sum = 0;
    double noise = 0;
    for (const Experiment& experiment : experiments) {
      const RunStatistics& runs = experiment.runs;
      if (runs.Runs() < 2) continue;
      const double k = static_cast<double>(runs.Runs() - 1);
      df_ += k;
      if (!(runs.SquaredDeviations() > 0)) continue;
      const double variance = runs.SquaredDeviations() / k;
      logs_.push_back({std::log(variance) - LogChiSquareMean(k),
                       Trigamma(k / 2), experiment.levels});
      sum += logs_.back().value;
      noise += logs_.back().noise;
    }
    if (logs_.empty()) return;
    const double count = static_cast<double>(logs_.size());
    average_ = sum / count;
    average_noise_ = noise / (count * count);
    for (int f = 0; f < 4; ++f) Shrink(f);
  }

  // Whether there is a variance to model: an experiment of two runs or
  // more that spread.
  bool Known() const { return !logs_.empty(); }
  // Whether there are experiments of two runs or more, none of which
  // spread.
  bool Still() const { return logs_.empty() && df_ > 0; }
  // The runs the model stands on, less one for each experiment: the df of
  // what it says.
  double Df() const { return df_; }

  // The variance of a run at the configuration of levels, and its df:
  // those of a sample variance whose log is as unsure, 2x where
  // trigamma(x) is the log's remaining uncertainty.
  struct Variance {
    double value;
    double df;
  };
  Variance At(const std::array<std::uint8_t, 4>& levels) const {
    double log = average_;
    double uncertainty = average_noise_;
    for (int f = 0; f < 4; ++f) {
      const Effect& effect = effects_[f][levels[f]];
      log += effect.value;
      uncertainty += effect.noise;
    }
    return {std::exp(log + uncertainty / 2), 2 * InverseTrigamma(uncertainty)};
  }

 private:
  struct Log {
    double value;  // the log of the variance, its bias taken off
    double noise;  // its sampling variance
    std::array<std::uint8_t, 4> levels;
  };
  // A level's shrunk effect on the log, and what remains of its noise.
  struct Effect {
    double value = 0;
    double noise = 0;
  };

  void Shrink(int f) {
    const double count = static_cast<double>(logs_.size());
    std::array<double, 3> d{};
    std::array<double, 3> v{};
    std::array<double, 3> at{};
    for (const Log& log : logs_) {
      d[log.levels[f]] += log.value;
      v[log.levels[f]] += log.noise;
      at[log.levels[f]] += 1;
    }
    int levels = 0;
    double spread = 0;
    for (int l = 0; l < 3; ++l) {
      if (at[l] == 0) continue;
      ++levels;
      d[l] = d[l] / at[l] - average_;
      v[l] = v[l] / (at[l] * at[l]) * (1 - at[l] / count);
      spread += d[l] * d[l] - v[l];
    }
    if (levels < 2 || !(spread > 0)) return;
    const double true_spread = spread / levels;
    for (int l = 0; l < 3; ++l) {
      if (at[l] == 0) continue;
      const double shrink = true_spread / (true_spread + v[l]);
      effects_[f][l] = {shrink * d[l], shrink * v[l]};
    }
  }

  std::vector<Log> logs_;
  double df_ = 0;
  double average_ = 0;
  double average_noise_ = 0;
  std::array<std::array<Effect, 3>, 4> effects_{};
};

// The mean a fit gives at a configuration, and what measures its
// uncertainty.
struct MeanFit {
  std::optional<double> value;
  // The factors fitted: all four, or those the analysis of variance kept
  // where the data cannot tell all four apart.
  std::array<bool, 4> model = {true, true, true, true};
  // The variance of value, in parts; empty where there is no error.
  std::optional<Satterthwaite> uncertainty;
  bool by_configuration = false;
  // A confirmation run's variance there, with its df: the dispersion
  // model's, or the fit's error.
  double run_variance = 0;
  double run_df = 0;
};

// The value a fit with weights w gives of data: the sum of w_i times
// datum i's value, in the order of the data.
double Fitted(const std::vector<double>& w, const std::vector<Datum>& data) {
  double value = 0;
  for (std::size_t i = 0; i < data.size(); ++i) value += w[i] * data[i].value;
  return value;
}

// The experiments' means as data of a fit, each weighted by its runs.
std::vector<Datum> MeansOf(const std::vector<Experiment>& experiments) {
  std::vector<Datum> data(experiments.size());
  std::transform(experiments.begin(), experiments.end(), data.begin(),
                 [](const Experiment& experiment) {
                   return Datum{static_cast<double>(experiment.runs.Runs()),
                                experiment.runs.Mean(), experiment.levels};
                 });
  return data;
}

// The factor of model to leave out next of the fit of the means: first
// one with no df, then the one of smallest SS; -1 for none.
int NextToLeaveOut(const AnovaTable& table, const std::array<bool, 4>& model) {
  int out = -1;
  for (int f = 0; f < 4; ++f) {
    if (!model[f]) continue;
    const AnovaRow& row = table.factors[f];
    if (out < 0) {
      out = f;
      continue;
    }
    const AnovaRow& least = table.factors[out];
    const bool told = row.df > 0;
    const bool least_told = least.df > 0;
    if ((!told && least_told) || (told == least_told && row.ss < least.ss)) {
      out = f;
    }
  }
  return out;
}

// Each experiment's index of levels, for a configuration.
std::array<std::uint8_t, 4> LevelIndexes(const Configuration& configuration) {
  std::array<std::uint8_t, 4> levels{};
  for (int f = 0; f < 4; ++f) {
    levels[f] = static_cast<std::uint8_t>(LevelIndex(configuration[f], FactorLevels(f)));
  }
  return levels;
}

// The uncertainty of a mean fitted with weights w at position, each
// experiment's variance from dispersion (see MeanAt).
void MeasureByConfiguration(const std::vector<Experiment>& experiments,
                            const std::vector<double>& w, int position,
                            const Dispersion& dispersion, MeanFit& fit) {
  // Each experiment's part, w_i^2 sigma_i^2 / n_i, counted with its own
  // n_i - 1 df as though it alone measured it (the model's, for an
  // experiment of one run). The model stands on more, but the levels of
  // highest S/N are those whose runs spread least, which the model takes
  // in too: with the model's own df the interval covers the true mean at
  // those levels in about 93% of sessions, with these in about 95%.
  Satterthwaite parts;
  for (std::size_t i = 0; i < experiments.size(); ++i) {
    if (w[i] == 0 || !dispersion.Known()) continue;
    const double n = static_cast<double>(experiments[i].runs.Runs());
    const Dispersion::Variance variance = dispersion.At(experiments[i].levels);
    parts.Add(w[i] * w[i] * variance.value / n, n > 1 ? n - 1 : variance.df);
  }
  fit.uncertainty = parts;
  fit.by_configuration = true;
  fit.run_df = dispersion.Df();
  if (dispersion.Known()) {
    const Dispersion::Variance variance =
        dispersion.At(LevelIndexes(ConfigurationAt(position)));
    fit.run_variance = variance.value;
    fit.run_df = variance.df;
  }
}

// The uncertainty of a mean fitted with weights w where every experiment
// has one run: one error for every configuration, what the fit (whose
// weights at each position are weights) leaves between them, over the df
// it leaves. The fit's rank is the trace of its weights, each
// experiment's in its own fitted value.
void MeasureByFitError(const std::vector<Experiment>& experiments,
                       const std::vector<Datum>& data,
                       const std::array<std::optional<std::vector<double>>, 81>& weights,
                       const std::vector<double>& w, std::uint64_t runs,
                       MeanFit& fit) {
  double between = 0;
  double rank = 0;
  double share = 0;  // the sum of w_i^2 / n_i
  for (std::size_t i = 0; i < experiments.size(); ++i) {
    const std::optional<std::vector<double>>& own =
        weights[PositionOf(LevelsOf(experiments[i]))];
    if (!own) return;  // never: every experiment's levels were run
    const double fitted = Fitted(*own, data);
    const double n = static_cast<double>(experiments[i].runs.Runs());
    const double left = experiments[i].runs.Mean() - fitted;
    between += n * left * left;
    rank += (*own)[i];
    share += w[i] * w[i] / n;
  }
  const double df = static_cast<double>(runs) - std::round(rank);
  if (!(df > 0)) return;
  const double error = between / df;
  Satterthwaite parts;
  parts.Add(error * share, df);
  fit.uncertainty = parts;
  fit.run_variance = error;
  fit.run_df = df;
}

// The mean at position of the fit of the factors to the experiments of
// tables, and what measures its uncertainty (see Predict).
MeanFit MeanAt(const ResponseTables& tables, int position) {
  MeanFit fit;
  if (!tables.mean_anova.done) return fit;
  const std::vector<Experiment>& experiments = tables.experiment_runs;
  const std::vector<Datum> data = MeansOf(experiments);
  // Where the data cannot tell every factor's effect apart there, the
  // factors are left out one at a time, as the analysis of variance pools
  // them.
  std::array<std::optional<std::vector<double>>, 81> weights =
      FitWeights(data, fit.model);
  while (!weights[position]) {
    const int out = NextToLeaveOut(tables.mean_anova, fit.model);
    if (out < 0) return fit;
    fit.model[out] = false;
    weights = FitWeights(data, fit.model);
  }
  const std::vector<double>& w = *weights[position];
  fit.value = Reported(Fitted(w, data));

  const Dispersion dispersion(experiments);
  if (dispersion.Known() || dispersion.Still()) {
    MeasureByConfiguration(experiments, w, position, dispersion, fit);
  } else {
    MeasureByFitError(experiments, data, weights, w, tables.runs, fit);
  }
  return fit;
}


// The points of the standard normal that 2.5% and 1.25% of it exceed.
constexpr double kNormalTwoAndAHalfPercent = 1.959963984540054;
constexpr double kNormalOneAndAQuarterPercent = 2.241402727604945;

// The point of the standard normal that a share tail of it exceeds, for
// the two shares the intervals leave out on a side.
double UpperNormal(double tail) {
  return tail < 0.025 ? kNormalOneAndAQuarterPercent : kNormalTwoAndAHalfPercent;
}

// A stream of standard normal deviates, the same on every platform for a
// seed: SplitMix64's integers as doubles in [0, 1), paired by Marsaglia's
// polar method.
class Normals {
 public:
  explicit Normals(std::uint64_t seed) : state_(seed) {}

  double Next() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    for (;;) {
      const double u = 2 * Uniform() - 1;
      const double v = 2 * Uniform() - 1;
      const double s = u * u + v * v;
      if (s >= 1 || s == 0) continue;
      const double scale = std::sqrt(-2 * std::log(s) / s);
      spare_ = v * scale;
      has_spare_ = true;
      return u * scale;
    }
  }

 private:
  double Uniform() {
    state_ += 0x9e3779b97f4a7c15U;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
    z ^= z >> 31U;
    return static_cast<double>(z >> 11U) * 0x1.0p-53;
  }

  std::uint64_t state_;
  double spare_ = 0;
  bool has_spare_ = false;
};

// How often the noise (and step 1's picking) is simulated, and from what
// seed: enough that the 97.5% points found stray by about 4% of the
// noise's spread, the same in every session.
constexpr int kNoiseDraws = 4000;
constexpr std::uint64_t kNoiseSeed = 20270101;

// Up to this df a chi-square is drawn as a sum of squares; beyond, by
// Wilson and Hilferty's cube of a normal, within a hundredth of a dB.
constexpr int kSummedChiSquare = 10;

// The noise of an S/N of n runs, which is known whatever the process:
// for those of the log of s^2, 10 / ln 10 times the log of a chi-square
// over its df, k = n - 1, its mean taken off, which is skewed (an S/N of
// three runs lies far above its configuration's more often than far
// below: the runs may by chance hardly spread); and a normal part of
// variance normal (the delta method's for the log of the mean's square,
// or of the mean of the squares).
struct RatioNoiseOf {
  int chi_df = 0;  // 0 for none
  double normal = 0;

  // The noise of kind of runs of statistics runs; its variance is that of
  // RunStatistics::RatioNoise.
  static RatioNoiseOf Of(SignalToNoise kind, const RunStatistics& runs) {
    RatioNoiseOf noise;
    const double total = runs.RatioNoise(kind).value_or(0);
    if (kind == SignalToNoise::kNominal || kind == SignalToNoise::kVariance) {
      noise.chi_df = static_cast<int>(std::min<std::uint64_t>(runs.Runs() - 1, 1U << 30U));
      const double scale = 10 / std::log(10.0);
      noise.normal =
          std::max(0.0, total - scale * scale * Trigamma(noise.chi_df / 2.0));
    } else {
      noise.normal = total;
    }
    return noise;
  }

  double Draw(Normals& normals) const {
    double noise = normal > 0 ? std::sqrt(normal) * normals.Next() : 0;
    if (chi_df == 0) return noise;
    const double k = chi_df;
    double log_share = 0;  // the log of the chi-square over k
    if (chi_df <= kSummedChiSquare) {
      double sum = 0;
      for (int i = 0; i < chi_df; ++i) {
        const double z = normals.Next();
        sum += z * z;
      }
      // A sum of 0 has chance 0, but a double may give it.
      log_share = std::log(std::max(sum, 1e-300) / k);
    } else {
      const double spread = std::sqrt(2 / (9 * k));
      const double root = std::max(1 - 2 / (9 * k) + spread * normals.Next(), 1e-100);
      log_share = 3 * std::log(root);
    }
    return noise - 10 / std::log(10.0) * (log_share - LogChiSquareMean(k));
  }
};

// The fit of the factors' main effects to the experiments' S/N, and the
// noise of each.
struct RatioFit {
  std::vector<Datum> data;             // the experiments with an S/N, each alike
  std::vector<RatioNoiseOf> noise;     // each one's
  std::vector<double> bias;            // how high each lies by chance (RatioBias)
  std::array<bool, 4> model = {true, true, true, true};
  std::array<std::optional<std::vector<double>>, 81> weights;
  bool by_noise = false;
  // Where an experiment's noise is unknown: the error of the analysis of
  // variance of the S/N, its MS standing for each experiment's noise, and
  // its df.
  std::optional<double> df;
  double error = 0;
  bool measured = false;  // whether there is a noise to give intervals
};

RatioFit FitRatios(const ResponseTables& tables, int position) {
  RatioFit fit;
  if (!tables.ratio_anova.done) return fit;
  bool known = true;
  for (const Experiment& experiment : tables.experiment_runs) {
    const std::optional<double> ratio = experiment.runs.Ratio(tables.kind);
    if (!ratio) continue;
    fit.data.push_back({1, *ratio, experiment.levels});
    known = known && experiment.runs.RatioNoise(tables.kind).has_value();
    fit.noise.push_back(RatioNoiseOf::Of(tables.kind, experiment.runs));
    fit.bias.push_back(
        RatioBias(tables.kind, static_cast<double>(experiment.runs.Runs())));
  }
  fit.weights = FitWeights(fit.data, fit.model);
  while (!fit.weights[position]) {
    const int out = NextToLeaveOut(tables.ratio_anova, fit.model);
    if (out < 0) return fit;
    fit.model[out] = false;
    fit.weights = FitWeights(fit.data, fit.model);
  }
  const AnovaTable& table = tables.ratio_anova;
  if (known) {
    fit.by_noise = true;
    fit.measured = true;
  } else if (table.predictable) {
    std::fill(fit.noise.begin(), fit.noise.end(), RatioNoiseOf{0, *table.error.ms});
    fit.error = *table.error.ms;
    fit.df = static_cast<double>(table.error.df);
    fit.measured = true;
  }
  return fit;
}

// The sum of w_i x_i over the data of fit.
double Weighed(const std::vector<double>& w, const std::vector<double>& x) {
  double sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) sum += w[i] * x[i];
  return sum;
}

// The point that a share tail of draws exceeds.
double UpperPoint(std::vector<double>& draws, double tail) {
  const auto at = static_cast<std::size_t>(
                      std::ceil((1 - tail) * static_cast<double>(draws.size()))) - 1;
  std::nth_element(draws.begin(), draws.begin() + static_cast<std::ptrdiff_t>(at),
                   draws.end());
  return draws[at];
}

// The position step 1 picks from the sums of a figure at each level of
// each factor, and the experiments there: each factor's level of highest
// average, as HighestLevel picks it (the first level where none has one).
int Picked(const std::array<std::array<double, 3>, 4>& sums,
           const std::array<std::array<double, 3>, 4>& counts) {
  int position = 0;
  for (int f = 0; f < 4; ++f) {
    std::array<std::optional<double>, 3> averages;
    for (int l = 0; l < 3; ++l) {
      if (counts[f][l] > 0) averages[l] = sums[f][l] / counts[f][l];
    }
    const int best = HighestLevel(averages);
    position = position * 3 + (best < 0 ? 0 : best);
  }
  return position;
}

// An interval about a predicted S/N, as offsets below and above it.
struct Offsets {
  double below;
  double above;
};

// The interval, leaving out a share tail on each side, of the S/N fitted
// with weights w at its levels, or of a confirmation there whose own
// noise is confirmation (none for the prediction itself): found by
// drawing each experiment's noise, and the confirmation's, kNoiseDraws
// times. The prediction's noise is the weighted sum of the experiments';
// the interval is the prediction less the points that a share tail of
// that noise (less the confirmation's) exceeds, and falls below. At the
// levels of step 1 (selected) the low end is lowered further, by the
// point that a share tail exceeds of the noise at the levels step 1
// picks, were no factor to change the S/N: each draw picks each factor's
// level of highest average noise as step 1 does, and takes the fit's
// noise there (see Predict). None without a noise.
std::optional<Offsets> RatioOffsets(const RatioFit& fit, const std::vector<double>& w,
                                    const std::optional<RatioNoiseOf>& confirmation,
                                    double tail, bool selected) {
  if (!fit.measured) return std::nullopt;
  std::array<std::array<double, 3>, 4> counts{};
  for (const Datum& datum : fit.data) {
    for (int f = 0; f < 4; ++f) counts[f][datum.levels[f]] += 1;
  }
  Normals normals(kNoiseSeed);
  std::vector<double> noise(fit.data.size());
  std::vector<double> fixed;
  std::vector<double> picked;
  fixed.reserve(kNoiseDraws);
  if (selected) picked.reserve(kNoiseDraws);
  for (int draw = 0; draw < kNoiseDraws; ++draw) {
    std::array<std::array<double, 3>, 4> sums{};
    for (std::size_t i = 0; i < noise.size(); ++i) {
      noise[i] = fit.noise[i].Draw(normals);
      for (int f = 0; f < 4; ++f) sums[f][fit.data[i].levels[f]] += noise[i];
    }
    const double own = confirmation ? confirmation->Draw(normals) : 0;
    fixed.push_back(Weighed(w, noise) - own);
    if (!selected) continue;
    const std::optional<std::vector<double>>& at = fit.weights[Picked(sums, counts)];
    if (at) picked.push_back(Weighed(*at, noise) - own);
  }
  // Where the error stands for the noise, t of its df widens the normal's
  // points as it widens the normal's own.
  const double widen = fit.df ? UpperT(*fit.df, tail) / UpperNormal(tail) : 1;
  Offsets offsets{UpperPoint(fixed, tail) * widen, 0};
  std::transform(fixed.begin(), fixed.end(), fixed.begin(), [](double x) { return -x; });
  offsets.above = UpperPoint(fixed, tail) * widen;
  if (selected && !picked.empty()) {
    offsets.below = std::max(offsets.below, UpperPoint(picked, tail) * widen);
  }
  return offsets;
}

}  // namespace

std::array<std::array<std::optional<double>, 3>, 4> MeansAcross(
    const ResponseTables& tables, const Configuration& at) {
  std::array<std::array<std::optional<double>, 3>, 4> means;
  if (!tables.mean_anova.done) return means;
  // One fit of all four factors gives every position it can tell apart;
  // a position it cannot is fitted as Predict fits it, with fewer.
  const std::vector<Datum> data = MeansOf(tables.experiment_runs);
  const auto weights = FitWeights(data, {true, true, true, true});
  for (int f = 0; f < 4; ++f) {
    for (int l = 0; l < 3; ++l) {
      Configuration there = at;
      there[f] = FactorLevels(f)[l];
      const int position = PositionOf(there);
      const std::optional<std::vector<double>>& w = weights[static_cast<std::size_t>(position)];
      means[f][l] = w ? Reported(Fitted(*w, data)) : MeanAt(tables, position).value;
    }
  }
  return means;
}

double RatioBias(SignalToNoise kind, double n) {
  if (kind != SignalToNoise::kNominal && kind != SignalToNoise::kVariance) return 0;
  if (n < 2) return 0;
  return -10 / std::log(10.0) * LogChiSquareMean(n - 1);
}

std::optional<double> LevelStandardError(const ResponseTables& tables,
                                         bool ratio, int factor, int level) {
  const AnovaTable& table = ratio ? tables.ratio_anova : tables.mean_anova;
  const LevelResponse& at = tables.factors[factor].levels[level];
  if (!table.done || !table.error.ms || !(*table.error.ms > 0)) return std::nullopt;
  if (ratio) {
    if (!at.ratio) return std::nullopt;
    return Reported(std::sqrt(*table.error.ms / static_cast<double>(at.ratios)));
  }
  if (!at.mean) return std::nullopt;
  return Reported(std::sqrt(*table.error.ms * at.inverse_runs) /
                  static_cast<double>(at.experiments));
}

Prediction Predict(const ResponseTables& tables, const Configuration& at,
                   const Configuration& from) {
  Prediction prediction;
  prediction.at = at;
  prediction.from = from;
  const int here = PositionOf(at);
  const MeanFit mean = MeanAt(tables, here);
  prediction.mean = mean.value;
  if (mean.value && mean.uncertainty) {
    prediction.mean_half_width = mean.uncertainty->HalfWidth();
    prediction.mean_df = mean.uncertainty->Df();
    prediction.mean_by_configuration = mean.by_configuration;
    prediction.mean_factors = mean.model;
  }
  const RatioFit ratio = FitRatios(tables, here);
  const std::optional<std::vector<double>>& w = ratio.weights[here];
  if (!w) return prediction;
  prediction.ratio = Reported(Fitted(*w, ratio.data));
  prediction.ratio_factors = ratio.model;
  prediction.ratio_by_noise = ratio.by_noise;
  prediction.ratio_df = ratio.df;
  prediction.ratio_selected = at == StepOneLevels(tables);
  const std::optional<Offsets> offsets =
      RatioOffsets(ratio, *w, std::nullopt, 0.025, prediction.ratio_selected);
  if (prediction.ratio && offsets) {
    prediction.ratio_low = Reported(*prediction.ratio - offsets->below);
    prediction.ratio_high = Reported(*prediction.ratio + offsets->above);
  }
  const std::optional<std::vector<double>>& start = ratio.weights[PositionOf(from)];
  if (prediction.ratio && start) {
    prediction.gain = Reported(*prediction.ratio - Fitted(*start, ratio.data));
  }
  return prediction;
}

std::optional<bool> Confirmation::Within() const {
  if (!mean_within && !ratio_within) return std::nullopt;
  return mean_within.value_or(true) && ratio_within.value_or(true);
}

Confirmation Confirm(const ResponseTables& tables, const Experiment& runs) {
  Confirmation confirmation;
  confirmation.at = LevelsOf(runs);
  confirmation.number = runs.number;
  confirmation.runs = runs.runs.Runs();
  confirmation.mean = runs.runs.Mean();
  confirmation.ratio = runs.runs.Ratio(tables.kind);
  // The prediction there, as Predict makes it, the mean's fit made once.
  const int here = PositionOf(confirmation.at);
  const MeanFit mean = MeanAt(tables, here);
  const RatioFit ratio = FitRatios(tables, here);
  const std::optional<std::vector<double>>& w = ratio.weights[here];
  confirmation.predicted_mean = mean.value;
  confirmation.ratio_selected = confirmation.at == StepOneLevels(tables);
  const double r = static_cast<double>(confirmation.runs);
  if (w) {
    // What an S/N of the confirmation's runs should be: the prediction,
    // moved by how much higher an S/N of r runs lies than its experiments'.
    confirmation.predicted_ratio =
        Reported(Fitted(*w, ratio.data) + RatioBias(tables.kind, r) -
                 Weighed(*w, ratio.bias));
  }
  const bool mean_compared = mean.value && mean.uncertainty;
  // The confirmation's own S/N noise: its known noise where the
  // prediction's is known, else the error that stands for it.
  std::optional<RatioNoiseOf> own_noise;
  if (confirmation.ratio && confirmation.predicted_ratio && ratio.measured) {
    if (!ratio.by_noise) {
      own_noise = RatioNoiseOf{0, ratio.error};
    } else if (runs.runs.RatioNoise(tables.kind)) {
      own_noise = RatioNoiseOf::Of(tables.kind, runs.runs);
    }
  }
  const bool ratio_compared = own_noise.has_value();
  const double tail = mean_compared && ratio_compared ? 0.0125 : 0.025;
  confirmation.level = 1 - 2 * tail;
  if (mean_compared) {
    // The confirmation's own variance: the larger of its runs' spread and
    // the model's there, with the smaller df, so that neither a quiet
    // confirmation nor the model's smoothing understates it.
    double variance = mean.run_variance;
    double df = mean.run_df;
    if (mean.by_configuration && confirmation.runs >= 2) {
      variance = std::max(variance, runs.runs.SquaredDeviations() / (r - 1));
      df = std::min(df, r - 1);
    }
    Satterthwaite parts = *mean.uncertainty;
    if (mean.by_configuration) {
      parts.Add(variance / r, df);
    } else {
      // The same error measures both: one part of the same df.
      parts = Satterthwaite();
      parts.Add(mean.uncertainty->Variance() + variance / r, df);
    }
    confirmation.mean_half_width = parts.HalfWidth(tail);
    if (confirmation.mean_half_width) {
      confirmation.mean_within = std::fabs(confirmation.mean - *mean.value) <=
                                 *confirmation.mean_half_width;
    }
  }
  if (ratio_compared) {
    const std::optional<Offsets> offsets =
        RatioOffsets(ratio, *w, own_noise, tail, confirmation.ratio_selected);
    if (offsets) {
      confirmation.ratio_low = Reported(*confirmation.predicted_ratio - offsets->below);
      confirmation.ratio_high = Reported(*confirmation.predicted_ratio + offsets->above);
    }
    if (confirmation.ratio_low && confirmation.ratio_high) {
      confirmation.ratio_within = *confirmation.ratio >= *confirmation.ratio_low &&
                                  *confirmation.ratio <= *confirmation.ratio_high;
    }
  }
  return confirmation;
}
