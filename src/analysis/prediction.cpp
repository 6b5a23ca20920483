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

// The half-width of the 95% interval from table of a prediction
// (confirmation_runs 0), or of what a confirmation whose figure is the
// average of confirmation_runs data should give: the prediction's own
// uncertainty, and the confirmation's.
std::optional<double> HalfWidth(const AnovaTable& table, double confirmation_runs = 0) {
  if (!table.predictable) return std::nullopt;
  const double share = 1 / table.effective_replications +
                       (confirmation_runs > 0 ? 1 / confirmation_runs : 0);
  return Reported(std::sqrt(UpperFivePercent(table.error.df) * *table.error.ms * share));
}

// The fitted value of the analysis of variance of the S/N at position;
// none without an analysis or a fit there.
std::optional<double> RatioAt(const AnovaTable& ratio, int position) {
  if (!ratio.done || !ratio.fitted[position]) return std::nullopt;
  return Reported(*ratio.fitted[position]);
}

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

  // The half-width of the 95% interval: t with Df() times the square
  // root of the variance; 0 where nothing spreads.
  std::optional<double> HalfWidth() const {
    const std::optional<double> df = Df();
    if (!df) return 0.0;
    return Reported(UpperTwoAndAHalfPercentT(*df) * std::sqrt(sum_));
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
      logs_.push_back({std::log(variance) - (Digamma(k / 2) - std::log(k / 2)),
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
    double fitted = 0;
    for (std::size_t k = 0; k < experiments.size(); ++k) {
      fitted += (*own)[k] * experiments[k].runs.Mean();
    }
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
  double value = 0;
  for (std::size_t i = 0; i < experiments.size(); ++i) {
    value += w[i] * experiments[i].runs.Mean();
  }
  fit.value = Reported(value);

  const Dispersion dispersion(experiments);
  if (dispersion.Known() || dispersion.Still()) {
    MeasureByConfiguration(experiments, w, position, dispersion, fit);
  } else {
    MeasureByFitError(experiments, weights, w, tables.runs, fit);
  }
  return fit;
}

}  // namespace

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
  const AnovaTable& ratio = tables.ratio_anova;
  prediction.ratio = RatioAt(ratio, here);
  if (prediction.ratio) {
    prediction.ratio_half_width = HalfWidth(ratio);
    const std::optional<double>& start = ratio.fitted[PositionOf(from)];
    if (start) prediction.gain = Reported(*ratio.fitted[here] - *start);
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
  confirmation.predicted_mean = mean.value;
  confirmation.predicted_ratio = RatioAt(tables.ratio_anova, here);
  if (mean.value && mean.uncertainty) {
    // The confirmation's own variance: the larger of its runs' spread and
    // the model's there, with the smaller df, so that neither a quiet
    // confirmation nor the model's smoothing understates it.
    const double r = static_cast<double>(confirmation.runs);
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
    confirmation.mean_half_width = parts.HalfWidth();
    if (confirmation.mean_half_width) {
      confirmation.mean_within = std::fabs(confirmation.mean - *mean.value) <=
                                 *confirmation.mean_half_width;
    }
  }
  if (confirmation.predicted_ratio && HalfWidth(tables.ratio_anova)) {
    confirmation.ratio_half_width = HalfWidth(tables.ratio_anova, 1);
    if (confirmation.ratio && confirmation.ratio_half_width) {
      confirmation.ratio_within =
          std::fabs(*confirmation.ratio - *confirmation.predicted_ratio) <=
          *confirmation.ratio_half_width;
    }
  }
  return confirmation;
}
