#include "analysis/prediction.h"

#include <cmath>
#include <optional>

#include "analysis/anova.h"
#include "analysis/runs.h"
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
  const AnovaTable& mean = tables.mean_anova;
  if (mean.done && mean.fitted[here]) {
    prediction.mean = Reported(*mean.fitted[here]);
    prediction.mean_half_width = HalfWidth(mean);
  }
  const AnovaTable& ratio = tables.ratio_anova;
  if (ratio.done && ratio.fitted[here]) {
    prediction.ratio = Reported(*ratio.fitted[here]);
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
  const Prediction prediction = Predict(tables, confirmation.at, confirmation.at);
  confirmation.predicted_mean = prediction.mean;
  confirmation.predicted_ratio = prediction.ratio;
  if (prediction.mean && prediction.mean_half_width) {
    confirmation.mean_half_width =
        HalfWidth(tables.mean_anova, static_cast<double>(confirmation.runs));
    if (confirmation.mean_half_width) {
      confirmation.mean_within = std::fabs(confirmation.mean - *prediction.mean) <=
                                 *confirmation.mean_half_width;
    }
  }
  if (prediction.ratio && prediction.ratio_half_width) {
    confirmation.ratio_half_width = HalfWidth(tables.ratio_anova, 1);
    if (confirmation.ratio && confirmation.ratio_half_width) {
      confirmation.ratio_within =
          std::fabs(*confirmation.ratio - *prediction.ratio) <=
          *confirmation.ratio_half_width;
    }
  }
  return confirmation;
}
