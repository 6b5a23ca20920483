#include "analysis/reading.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/anova.h"
#include "analysis/runs.h"
#include "analysis/shown.h"
#include "factors.h"
#include "files/results.h"
#include "format.h"

namespace {

// Which experiments the S/N averages leave out, if any.
std::string MissingRatios(const ResponseTables& tables) {
  if (tables.ratios == tables.experiments) return "";
  const std::uint64_t missing = tables.experiments - tables.ratios;
  const std::string why = MissingRatioReason(tables.kind);
  if (tables.ratios == 0) return "No experiment has an S/N (" + why + ").\n";
  return std::to_string(missing) + " of the " +
         std::to_string(tables.experiments) + " experiments " +
         ForCount(missing, "has", "have") + " no S/N (" + why +
         "); the S/N averages leave " + ForCount(missing, "it", "them") +
         " out.\n";
}

// How factor's levels do not come equally often.
std::string UnequalLevels(const FactorResponse& factor, int f) {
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
            " runs, so their means and S/N are not equally sure; fewer than " +
            std::to_string(tables.most_runs) + ": ";
    bool first = true;
    for (const std::array<std::uint64_t, 2>& e : tables.short_experiments) {
      text += std::string(first ? "" : ", ") + "experiment " +
              std::to_string(e[0]) + " (" + Counted(e[1], "run", "runs") + ")";
      first = false;
    }
    text += "\n";
  }
  return text;
}

// p as the reading gives it: two significant digits, "p < 0.0001" below.
std::string PText(double p) {
  if (p < 0.0001) return "p < 0.0001";
  const double unit = std::pow(10.0, std::floor(std::log10(p)) - 1);
  return "p = " + Shown(std::round(p / unit) * unit);
}

// What an analysis of variance lets a student claim of factor f's effect,
// of size delta, on what ("S/N", "the mean"), with unit after the figure.
std::string Claim(const AnovaTable& table, int f, const char* what,
                  const std::optional<double>& delta, const char* unit) {
  std::string text = std::string(1, kFactorName[f]) + "'s effect on " + what;
  const AnovaRow& row = table.factors[f];
  if (!table.done || !delta || row.df == 0) {
    return text + " cannot be told from the others' or from the noise";
  }
  text += " (" + Shown(*delta) + unit + ")";
  if (table.pooled[f] != Pooled::kNo) return text + " is within the noise (pooled)";
  if (!row.p) return text + " cannot be weighed: there is no error to compare it with";
  return text + (*row.p < kSignificance ? " is real (" : " is within the noise (") +
         PText(*row.p) + ")";
}

// The two-step reading with its confidence: the levels of highest S/N and
// whether each factor's S/N effect stands out of the noise, then the
// adjustment factor.
std::string TwoSteps(const ResponseTables& tables) {
  if (tables.ratios == 0) return "";
  std::string best;
  std::string claims;
  for (int f = 0; f < 4; ++f) {
    const FactorResponse& factor = tables.factors[f];
    if (!best.empty()) best += ", ";
    best += factor.name;
    best += " = ";
    best += factor.best_level < 0 ? "-" : Shown(factor.levels[factor.best_level].level);
    claims += "- " + Claim(tables.ratio_anova, f, "S/N", factor.ratio_delta, " dB");
    claims += tables.ratio_anova.Significant(f) ? "\n" : ": any level will do; choose by cost\n";
  }
  const std::string rule = "(an effect is real where p < " + Shown(kSignificance) + ")";
  if (!HasStepTwo(tables.kind)) {
    return "Levels of highest S/N " + rule + ": " + best + "\n" + claims;
  }
  std::string text = "Two-step reading " + rule + ":\n"
                     "1. Levels of highest S/N: " + best + "\n" + claims;
  if (tables.significant_adjustment >= 0) {
    const int f = tables.significant_adjustment;
    const std::string name(1, kFactorName[f]);
    const AnovaRow& row = tables.mean_anova.factors[f];
    return text + "2. Adjustment factor: " + name + ", whose effect on the mean (" +
           Shown(tables.factors[f].mean_delta, "-") + ") is real (" + PText(*row.p) +
           ") while its effect on S/N is within the noise; set the others as in "
           "step 1, and " + name + " to bring the mean onto its target\n";
  }
  std::string moving;
  for (int f = 0; f < 4; ++f) {
    if (!tables.mean_anova.Significant(f)) continue;
    if (!moving.empty()) moving += ", ";
    moving += kFactorName[f];
  }
  if (moving.empty()) {
    return text + "2. No adjustment factor: no factor moves the mean beyond the noise\n";
  }
  return text + "2. No adjustment factor: the factors that move the mean beyond the noise (" +
         moving + ") move the S/N beyond it too\n";
}

}  // namespace

Configuration StepOneLevels(const ResponseTables& tables) {
  Configuration at{};
  for (int f = 0; f < 4; ++f) {
    const int best = tables.factors[f].best_level;
    at[f] = FactorLevels(f)[best < 0 ? 0 : best];
  }
  return at;
}

std::string DescribeReading(const ResponseTables& tables) {
  const std::string notes = MissingRatios(tables) + Unbalanced(tables);
  const std::string steps = TwoSteps(tables);
  return notes + (notes.empty() || steps.empty() ? "" : "\n") + steps;
}

std::string ReadingNotes(const ResponseTables& tables) {
  return MissingRatios(tables) + Unbalanced(tables);
}

std::string TwoStepReading(const ResponseTables& tables) {
  return TwoSteps(tables);
}
