// What the analyses of variance predict at a configuration, with 95%
// intervals, and how the runs of a confirmation compare with it.

#ifndef DOE_SIM_ANALYSIS_PREDICTION_H_
#define DOE_SIM_ANALYSIS_PREDICTION_H_

#include <cstdint>
#include <optional>

#include "analysis/runs.h"
#include "run.h"

// The prediction of the additive model of the factors kept at a
// configuration: the mean and the S/N, each with the half-width of its
// 95% interval, and the S/N's gain over another configuration.
struct Prediction {
  Configuration at{};
  Configuration from{};
  std::optional<double> mean;
  std::optional<double> mean_half_width;
  std::optional<double> ratio;
  std::optional<double> ratio_half_width;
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

// The prediction at configuration at, from tables: the fitted values of
// the analyses of variance there, each with the half-width of its 95%
// interval, sqrt(F(0.05; 1, error df) * error MS / n), where n, the
// effective replications, is the data over 1 plus the df of the factors
// kept; and the gain in S/N over configuration from. None where there is
// no analysis or no error to measure it by.
Prediction Predict(const ResponseTables& tables, const Configuration& at,
                   const Configuration& from);

// A confirmation: the runs made at a configuration to try the prediction
// there, beside the interval the prediction gives a confirmation of as
// many runs. A confirmation's mean of r runs should fall within
// sqrt(F(0.05; 1, error df) * error MS * (1 / n + 1 / r)) of the
// predicted mean, n being the effective replications (see Predict); its
// S/N, one datum, within the same with r = 1 from the analysis of the
// S/N.
struct Confirmation {
  Configuration at{};
  std::uint64_t number = 0;  // the experiment number of its first run
  std::uint64_t runs = 0;
  double mean = 0;
  std::optional<double> ratio;  // none where the S/N is undefined
  // The prediction, and the half-width of the interval for the
  // confirmation; none where there is no prediction or no error.
  std::optional<double> predicted_mean;
  std::optional<double> mean_half_width;
  std::optional<double> predicted_ratio;
  std::optional<double> ratio_half_width;
  // Whether each observed figure is within its interval; none where it
  // cannot be compared.
  std::optional<bool> mean_within;
  std::optional<bool> ratio_within;
  // Whether every figure that can be compared is within: none when none
  // can be.
  std::optional<bool> Within() const;
};

// The confirmation of experiment's runs (one of Analysis::Confirmations)
// against the prediction of tables at its configuration.
Confirmation Confirm(const ResponseTables& tables, const Experiment& runs);

#endif  // DOE_SIM_ANALYSIS_PREDICTION_H_
