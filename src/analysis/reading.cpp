#include "analysis/reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/anova.h"
#include "analysis/prediction.h"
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

// p as the reading gives it (ShownP): "p = 0.0064", "p < 0.0001".
std::string PText(double p) {
  const std::string shown = ShownP(p);
  return shown[0] == '<' ? "p " + shown : "p = " + shown;
}

// The one-sided 95% point of the normal distribution.
constexpr double kOneSided95 = 1.6448536269514722;

// The 95% bound on the size of factor f's effect (see Reading), from each
// level's average and standard error; none where fewer than two levels
// have both.
std::optional<double> Bound(const std::array<std::optional<double>, 3>& average,
                            const std::array<std::optional<double>, 3>& error) {
  std::optional<double> bound;
  for (int l = 0; l < 3; ++l) {
    for (int m = l + 1; m < 3; ++m) {
      if (!average[l] || !average[m] || !error[l] || !error[m]) continue;
      const double pair =
          std::fabs(*average[l] - *average[m]) +
          kOneSided95 * std::sqrt(*error[l] * *error[l] + *error[m] * *error[m]);
      if (!bound || pair > *bound) bound = pair;
    }
  }
  return bound;
}

// The standard error of each level average of factor f's S/N, were each
// experiment of runs runs (0: as it is); none for a level with an
// experiment whose S/N noise is unknown.
std::array<std::optional<double>, 3> RatioErrors(const ResponseTables& tables,
                                                 int f, std::uint64_t runs) {
  std::array<double, 3> noise{};
  std::array<bool, 3> known = {true, true, true};
  for (const Experiment& experiment : tables.experiment_runs) {
    if (!experiment.runs.Ratio(tables.kind)) continue;
    const int l = experiment.levels[f];
    const std::optional<double> v = experiment.runs.RatioNoise(tables.kind, runs);
    if (v) {
      noise[l] += *v;
    } else {
      known[l] = false;
    }
  }
  std::array<std::optional<double>, 3> errors;
  for (int l = 0; l < 3; ++l) {
    const double count = static_cast<double>(tables.factors[f].levels[l].ratios);
    if (known[l] && count > 0) errors[l] = std::sqrt(noise[l]) / count;
  }
  return errors;
}

std::array<std::optional<double>, 3> RatioAverages(const FactorResponse& factor) {
  return {factor.levels[0].ratio, factor.levels[1].ratio, factor.levels[2].ratio};
}

// The runs per experiment at which factor f's S/N bound would fall below
// the margin, the averages staying as they are: the fewest, by doubling
// and halving; none where even 2^40 would not do.
std::optional<std::uint64_t> RunsToTell(const ResponseTables& tables, int f) {
  const std::array<std::optional<double>, 3> averages = RatioAverages(tables.factors[f]);
  const auto small = [&](std::uint64_t runs) {
    const std::optional<double> bound = Bound(averages, RatioErrors(tables, f, runs));
    return bound && *bound < tables.negligible;
  };
  std::uint64_t low = std::max<std::uint64_t>(tables.most_runs, 2);
  if (small(low)) return low;
  std::uint64_t high = low;
  while (!small(high)) {
    if (high >= (std::uint64_t{1} << 40)) return std::nullopt;
    low = high;
    high *= 2;
  }
  while (high - low > 1) {
    const std::uint64_t middle = low + (high - low) / 2;
    (small(middle) ? high : low) = middle;
  }
  return high;
}

// What the reading makes of factor f.
FactorReading ReadFactor(const ResponseTables& tables, int f) {
  FactorReading reading;
  const FactorResponse& factor = tables.factors[f];
  reading.ratio_real = tables.ratio_anova.Significant(f);
  reading.mean_real = tables.mean_anova.Significant(f);
  reading.ratio_bound = Bound(RatioAverages(factor), RatioErrors(tables, f, 0));
  reading.ratio_small = reading.ratio_bound && *reading.ratio_bound < tables.negligible;

  std::array<std::optional<double>, 3> means;
  std::array<std::optional<double>, 3> errors;
  double sum = 0;
  for (int l = 0; l < 3; ++l) {
    means[l] = factor.levels[l].mean;
    errors[l] = LevelStandardError(tables, false, f, l);
    sum += factor.levels[l].mean.value_or(0) * static_cast<double>(factor.levels[l].experiments);
  }
  reading.mean_bound = Bound(means, errors);
  const double average = std::fabs(sum / static_cast<double>(std::max<std::uint64_t>(tables.experiments, 1)));
  const double margin = average * (std::pow(10.0, tables.negligible / 20) - 1);
  reading.mean_small = reading.mean_bound && *reading.mean_bound < margin;

  // Small comes first: an effect may be real and yet too small to matter,
  // as many runs show of the smallest.
  if (reading.ratio_small) {
    if (HasStepTwo(tables.kind) && reading.mean_real) {
      reading.role = Role::kAdjustment;
    } else if (reading.mean_small || !HasStepTwo(tables.kind)) {
      reading.role = Role::kNegligible;
    }
  } else if (reading.ratio_real) {
    reading.role = Role::kRobustness;
  } else {
    reading.runs_to_tell = RunsToTell(tables, f);
  }
  return reading;
}

std::string Decibels(double value) { return Shown(value) + " dB"; }

// A count as the reading gives it, with a thousands separator: "2,300".
std::string Many(std::uint64_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// What a student may claim of factor f's effect on the S/N, of size delta.
std::string RatioClaim(const ResponseTables& tables, const FactorReading& reading,
                       int f) {
  const AnovaTable& table = tables.ratio_anova;
  const std::optional<double>& delta = tables.factors[f].ratio_delta;
  std::string text = std::string(1, kFactorName[f]) + "'s effect on S/N";
  const AnovaRow& row = table.factors[f];
  if (!table.done || !delta || row.df == 0) {
    return text + " cannot be told from the others' or from the noise";
  }
  text += " (" + Decibels(*delta) + ")";
  const std::string margin = Decibels(tables.negligible);
  if (reading.ratio_small) {
    return text + (reading.ratio_real ? " is real (" + PText(*row.p) + ") but" : " is") +
           " small (at most " + Decibels(*reading.ratio_bound) + ", within the " +
           margin + " margin): any level will do for the S/N; choose by cost";
  }
  if (reading.ratio_real) return text + " is real (" + PText(*row.p) + ")";
  text += " is not shown at " + Counted(tables.runs, "run", "runs");
  if (table.pooled[f] != Pooled::kNo) {
    text += " (pooled)";
  } else if (row.p) {
    text += " (" + PText(*row.p) + ")";
  }
  text += ", nor shown small";
  if (!reading.ratio_bound) {
    return text + ": the noise of its S/N cannot be measured";
  }
  text += " (it may be up to " + Decibels(*reading.ratio_bound) + ")";
  if (!reading.runs_to_tell) {
    return text + "; no number of runs would show it within the " + margin +
           " margin unless it is smaller than it looks";
  }
  return text + "; about " + Many(*reading.runs_to_tell) +
         " runs per experiment would show it within the " + margin +
         " margin, if it is as small as it looks";
}

// That the factors open (count of them), which move the mean beyond the
// noise, are not yet shown small on the S/N, and the fewest runs per
// experiment that would show one so.
std::string NotYetSmall(const ResponseTables& tables, const Reading& reading,
                        const std::string& open, int count) {
  std::optional<std::uint64_t> runs;
  for (int f = 0; f < 4; ++f) {
    const std::optional<std::uint64_t>& tell = reading.factors[f].runs_to_tell;
    if (tables.mean_anova.Significant(f) && tell && (!runs || *tell < *runs)) runs = tell;
  }
  const bool one = count == 1;
  std::string text = open + (one ? " moves" : " move") + " the mean beyond the noise, but " +
                     (one ? "its effect" : "their effects") + " on S/N " +
                     (one ? "is" : "are") + " not yet shown small";
  if (!runs) return text + "\n";
  return text + "; about " + Many(*runs) + " runs per experiment would tell, if " +
         (one ? "it is" : "they are") + " as small as " + (one ? "it looks" : "they look") +
         "\n";
}

// Step 2 of the reading, with its confidence.
std::string StepTwo(const ResponseTables& tables, const Reading& reading) {
  if (reading.adjustment >= 0) {
    const int f = reading.adjustment;
    const std::string name(1, kFactorName[f]);
    const AnovaRow& row = tables.mean_anova.factors[f];
    return "2. Adjustment factor: " + name + ", whose effect on the mean (" +
           Shown(tables.factors[f].mean_delta, "-") + ") is real (" + PText(*row.p) +
           ") while its effect on S/N is small (at most " +
           Decibels(*reading.factors[f].ratio_bound) +
           "); set the others as in step 1, and " + name +
           " to bring the mean onto its target\n";
  }
  const std::string text = "2. No factor is yet shown to be an adjustment factor, "
                           "one whose effect on the mean is real and on the S/N small: ";
  const auto undecided = [&](int f) {
    return tables.mean_anova.Significant(f) && reading.factors[f].role == Role::kUndecided;
  };
  const std::string open = FactorList(undecided);
  int count = 0;
  for (int f = 0; f < 4; ++f) count += undecided(f) ? 1 : 0;
  if (!open.empty()) return text + NotYetSmall(tables, reading, open, count);
  const std::string moving =
      FactorList([&](int f) { return tables.mean_anova.Significant(f); });
  if (moving.empty()) return text + "no factor moves the mean beyond the noise\n";
  return text + "the factors that move the mean beyond the noise (" + moving +
         ") move the S/N beyond it too\n";
}

// The level of f whose mean of means (MeansAcross) is nearest target:
// the first of equals; -1 where f has none.
int NearestLevel(const std::array<std::optional<double>, 3>& means, double target) {
  int nearest = -1;
  for (int l = 0; l < 3; ++l) {
    if (!means[l]) continue;
    if (nearest < 0 ||
        std::fabs(*means[l] - target) < std::fabs(*means[nearest] - target)) {
      nearest = l;
    }
  }
  return nearest;
}

// Whether f's levels give means on both sides of target (or at it).
bool Spans(const std::array<std::optional<double>, 3>& means, double target) {
  bool below = false;
  bool above = false;
  for (const std::optional<double>& mean : means) {
    if (!mean) continue;
    below = below || *mean <= target;
    above = above || *mean >= target;
  }
  return below && above;
}

// "A = 30: 900.63, 0.63 off": a level of f, its predicted mean, and how
// far that is from target.
std::string AtLevel(int f, int l, double mean, double target) {
  return std::string(1, kFactorName[f]) + " = " + Shown(FactorLevels(f)[l]) + ": " +
         Shown(mean) + ", " + Shown(*Reported(std::fabs(mean - target))) + " off";
}

// What the target asks of step 2: how far each factor's levels move the
// mean predicted at the levels of step 1, and which factor brings it
// nearest the target.
std::string TargetLines(const ResponseTables& tables, const Reading& reading) {
  const double target = *tables.target;
  const auto& means = *reading.means;
  const int here = tables.factors[0].best_level < 0 ? 0 : tables.factors[0].best_level;
  std::string text = "Target " + Shown(target) + ": at the levels of step 1 the mean is " +
                     "predicted at " + Shown(means[0][here], "-") +
                     "; each factor's levels, the others as in step 1, give:\n";
  for (int f = 0; f < 4; ++f) {
    text += std::string("- ") + kFactorName[f] + ":";
    for (int l = 0; l < 3; ++l) {
      text += std::string(l == 0 ? " " : ", ") + Shown(means[f][l], "-") + " at " +
              Shown(FactorLevels(f)[l]);
    }
    text += "\n";
  }
  if (reading.adjustment >= 0) {
    const int f = reading.adjustment;
    const int l = reading.adjustment_level;
    if (l >= 0 && Spans(means[f], target)) {
      return text + "The adjustment factor " + kFactorName[f] +
             " brings the mean nearest the target at " +
             AtLevel(f, l, *means[f][l], target) + "\n";
    }
    text += std::string("The adjustment factor ") + kFactorName[f] +
            "'s levels do not reach the target";
  } else {
    text += "No adjustment factor is shown to bring the mean onto the target";
  }
  // Of the others, those whose levels span it, and what that costs.
  std::string spanning;
  int nearest_f = -1;
  int nearest_l = -1;
  for (int f = 0; f < 4; ++f) {
    const int l = NearestLevel(means[f], target);
    if (l < 0) continue;
    if (nearest_f < 0 || std::fabs(*means[f][l] - target) <
                             std::fabs(*means[nearest_f][nearest_l] - target)) {
      nearest_f = f;
      nearest_l = l;
    }
    if (f == reading.adjustment || !Spans(means[f], target)) continue;
    const std::string name(1, kFactorName[f]);
    spanning += "; ";
    spanning += name;
    spanning += "'s levels span it (the nearest, ";
    spanning += AtLevel(f, l, *means[f][l], target);
    spanning += "), but its effect on S/N ";
    spanning += reading.factors[f].role == Role::kRobustness ? "is real" : "is not shown small";
    spanning += ": setting " + name + " for the target gives up the S/N of step 1";
  }
  if (!spanning.empty()) return text + spanning + "\n";
  if (nearest_f < 0) return text + "\n";
  return text + "; no factor's levels span it: the nearest is " +
         AtLevel(nearest_f, nearest_l, *means[nearest_f][nearest_l], target) + "\n";
}

}  // namespace

// The two-step reading with its confidence: the levels of highest S/N and
// what each factor's effect on the S/N is shown to be, then the
// adjustment factor.
std::string TwoStepReading(const ResponseTables& tables) {
  if (tables.ratios == 0) return "";
  const Reading reading = ReadFactors(tables);
  std::string best;
  std::string claims;
  for (int f = 0; f < 4; ++f) {
    const FactorResponse& factor = tables.factors[f];
    if (!best.empty()) best += ", ";
    best += factor.name;
    best += " = ";
    best += factor.best_level < 0 ? "-" : Shown(factor.levels[factor.best_level].level);
    claims += "- " + RatioClaim(tables, reading.factors[f], f) + "\n";
  }
  const std::string rule = "(an effect is real where p < " + Shown(kSignificance) +
                           ", small where its 95% bound is within " +
                           Decibels(tables.negligible) + ")";
  if (!HasStepTwo(tables.kind)) {
    return "Levels of highest S/N " + rule + ": " + best + "\n" + claims;
  }
  return "Two-step reading " + rule + ":\n1. Levels of highest S/N: " + best + "\n" +
         claims + StepTwo(tables, reading) +
         (tables.target ? TargetLines(tables, reading) : std::string());
}

std::string ReadingNotes(const ResponseTables& tables) {
  return MissingRatios(tables) + Unbalanced(tables);
}

const char* RoleName(Role role) {
  switch (role) {
    case Role::kRobustness:
      return "robustness";
    case Role::kAdjustment:
      return "adjustment";
    case Role::kNegligible:
      return "negligible";
    case Role::kUndecided:
      break;
  }
  return "undecided";
}

Reading ReadFactors(const ResponseTables& tables) {
  Reading reading;
  for (int f = 0; f < 4; ++f) {
    reading.factors[f] = ReadFactor(tables, f);
    if (reading.factors[f].role != Role::kAdjustment) continue;
    const int& best = reading.adjustment;
    if (best < 0 ||
        *tables.mean_anova.factors[f].p < *tables.mean_anova.factors[best].p) {
      reading.adjustment = f;
    }
  }
  if (!tables.target) return reading;
  reading.means = MeansAcross(tables, StepOneLevels(tables));
  if (reading.adjustment >= 0) {
    reading.adjustment_level =
        NearestLevel((*reading.means)[reading.adjustment], *tables.target);
  }
  return reading;
}

std::string DescribeReading(const ResponseTables& tables) {
  const std::string notes = ReadingNotes(tables);
  const std::string steps = TwoStepReading(tables);
  return notes + (notes.empty() || steps.empty() ? "" : "\n") + steps;
}


