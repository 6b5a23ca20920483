// What the analyses of variance predict at a configuration, with 95%
// intervals, and how the runs of a confirmation compare with it.

#ifndef DOE_SIM_ANALYSIS_PREDICTION_H_
#define DOE_SIM_ANALYSIS_PREDICTION_H_

#include <array>
#include <cstdint>
#include <optional>

#include "analysis/runs.h"
#include "run.h"

// The prediction of the additive model at a configuration: the mean and
// the S/N, each with the half-width of its 95% interval, and the S/N's
// gain over another configuration.
struct Prediction {
  Configuration at{};
  Configuration from{};
  std::optional<double> mean;
  std::optional<double> mean_half_width;
  // How the mean's interval measures the noise: from the spread of the
  // runs at each configuration the prediction draws on (by_configuration),
  // or from the error of the fit; and the df of its t (Satterthwaite's
  // where by configuration), none where the runs it draws on do not
  // spread at all.
  bool mean_by_configuration = false;
  std::optional<double> mean_df;
  // The factors whose effects the mean adds: all four, unless the data
  // cannot tell them apart there (then, one at a time, those of no df and
  // of smallest SS are left out, as pooling leaves them).
  std::array<bool, 4> mean_factors = {true, true, true, true};
  // The S/N there, as the fit of all four factors' main effects to the
  // experiments' S/N gives it (or of fewer, as for the mean), with its 95%
  // interval, from ratio_low to ratio_high.
  std::optional<double> ratio;
  std::optional<double> ratio_low;
  std::optional<double> ratio_high;
  // How the interval measures the noise: from the known noise of an S/N
  // of each experiment's runs (RunStatistics::RatioNoise), or where that
  // is unknown from the error of the analysis of variance of the S/N, of
  // ratio_df df.
  bool ratio_by_noise = false;
  std::optional<double> ratio_df;
  std::array<bool, 4> ratio_factors = {true, true, true, true};
  // Whether at is the levels of step 1, picked by these same data as
  // those of highest S/N: the prediction there lies high by chance, and
  // the interval reaches down as far as that chance may have lifted it.
  bool ratio_selected = false;
  std::optional<double> gain;
};

// The standard error of the average at level (0 to 2) of factor (0 to 3,
// A to D) in the response table of the means (ratio false) or of the S/N
// (ratio true), as the error of that table's analysis of variance
// measures the noise: for the means, sqrt(error MS * the sum over the
// level's experiments of 1 / their runs) / its experiments; for the S/N,
// sqrt(error MS / its experiments with an S/N). None where the level has
// no average, or the analysis no error (no df, or an MS of 0).
std::optional<double> LevelStandardError(const ResponseTables& tables,
                                         bool ratio, int factor, int level);

// The prediction at configuration at, from tables, and the gain in S/N
// over configuration from.
//
// The mean is that of the least-squares fit of all four factors' main
// effects to the experiments' means, each weighted by its runs: none is
// left out for being small, since leaving one out biases the prediction
// wherever its effect is not 0. The prediction is then a sum of the
// experiments' means, w_i m_i, and its variance the sum of w_i^2 s_i^2 /
// n_i, each experiment's own variance s_i^2 of n_i runs: the spread of
// this process changes with its levels, so no one error fits every
// configuration. The interval is t with Satterthwaite's df (the df of a
// chi-square with the sum's mean and variance) times its square root.
// Where an experiment the prediction draws on has a single run, its spread
// is unknown, and one error, that of the fit (the spread within the
// configurations and what the fit leaves between them), measures every
// experiment's; without df there is no interval. None where a level of at
// was not run or the factors' levels cannot be told apart.
//
// The S/N is the fitted value of the same fit to the experiments' S/N,
// each alike, the sum w_i r_i. An S/N of n runs strays from its
// configuration's by a noise whose distribution is known whatever the
// process (see RunStatistics::RatioNoise; for the log of s^2 a skewed one,
// the log of a chi-square), so the prediction's noise is the sum of w_i
// times each experiment's: no analysis of variance of a saturated design,
// where the factors pooled are those that happened to differ least,
// measures it as well. Its 2.5% and 97.5% points are found by drawing it
// 4,000 times from a fixed seed, and at levels chosen apart from these
// data the interval is the prediction less them. At the levels of step 1,
// picked as the highest level averages, the prediction is the sum of the
// largest of noisy averages, which lies high by chance: the interval's low
// end is the prediction less the 97.5% point of what the noise lifts it by
// when no factor changes the S/N at all, the most that chance can lift it
// (a factor of real effect is picked for it, and lifts less), found by
// drawing the noise and step 1's picking alike; its high end is that of
// levels not picked, which chance can only lower. Where an experiment's
// noise is unknown (an S/N of one run), the analysis of variance's error
// stands for every experiment's, normal, with t of its df in place of the
// normal's points. None where a level of at was not run.
Prediction Predict(const ResponseTables& tables, const Configuration& at,
                   const Configuration& from);

// A confirmation: the runs made at a configuration to try the prediction
// there, beside the interval the prediction gives a confirmation of as
// many runs. Its mean of r runs should fall within t times the square
// root of the prediction's variance (see Predict) plus its own s^2 / r,
// with Satterthwaite's df over both; a single run's variance, unknown, is
// taken as the dispersion model's there (where the prediction measures
// each configuration's) or as the fit's error. Its S/N, of r runs, should
// fall within the prediction's interval widened by its own known noise,
// the prediction moved by how much higher an S/N of r runs lies on
// average than one of the experiments' runs. Where both can be compared,
// each interval is of 97.5%, so that the one verdict on both, outside
// where either is, is a test at 5%; where one alone can, it is of 95%.
struct Confirmation {
  Configuration at{};
  std::uint64_t number = 0;  // the experiment number of its first run
  std::uint64_t runs = 0;
  double mean = 0;
  std::optional<double> ratio;  // none where the S/N is undefined
  // The prediction, and the interval for the confirmation; none where
  // there is no prediction or no error.
  std::optional<double> predicted_mean;
  std::optional<double> mean_half_width;
  std::optional<double> predicted_ratio;  // of an S/N of its runs
  std::optional<double> ratio_low;
  std::optional<double> ratio_high;
  // The intervals' level: 0.95, or 0.975 where both figures are compared.
  double level = 0.95;
  // Whether at is the levels of step 1 (see Prediction::ratio_selected).
  bool ratio_selected = false;
  // Whether each observed figure is within its interval; none where it
  // cannot be compared.
  std::optional<bool> mean_within;
  std::optional<bool> ratio_within;
  // Whether every figure that can be compared is within: none when none
  // can be.
  std::optional<bool> Within() const;
};

// The mean the fit of Predict gives with each factor at each of its
// levels in turn, the others at at: by factor, A to D, and level, in the
// order of the factor table; none where there is no fit there.
std::array<std::array<std::optional<double>, 3>, 4> MeansAcross(
    const ResponseTables& tables, const Configuration& at);

// How far above the process's own S/N one of kind of n runs lies on
// average: for those of the log of s^2, 10 / ln 10 times the mean of the
// log of a chi-square over its df, k = n - 1, taken off (about 2.5 dB for
// three runs, 0.5 dB for ten); 0 for the others, whose bias is small
// beside their noise, and for fewer than two runs.
double RatioBias(SignalToNoise kind, double n);

// The confirmation of experiment's runs (one of Analysis::Confirmations)
// against the prediction of tables at its configuration.
Confirmation Confirm(const ResponseTables& tables, const Experiment& runs);

#endif  // DOE_SIM_ANALYSIS_PREDICTION_H_
