/*
 * Turns the runs of an experiment with four factors at three levels into response tables, S/N
 * ratios, analyses of variance, predictions and confirmations, and writes these as text or CSV.
 * Runs enter through ReadResults or the Add methods and are grouped by configuration into
 * experiments, each with running statistics. Tables then sums those per factor level, ranks the
 * deltas and fits the analyses of variance, and stores it all in one ResponseTables. Predict,
 * Confirm and the Describe and Csv functions work from that result, so runs added later do not
 * show in tables already made. A figure that cannot be had is an empty optional, which the
 * printing code shows as a dash, an empty field or a reason.
 */
#include "analysis/analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "factors.h"
#include "files/problem.h"
#include "files/results.h"
#include "files/table.h"
#include "format.h"
#include "position.h"

namespace {

// A ratio as reported: none unless finite, and 0 rather than -0.
std::optional<double> Reported(double value) {
  // A logarithm of 0 or an overflowing quotient ends here as none, so callers can compute first
  // and need not test each argument beforehand.
  if (!std::isfinite(value)) return std::nullopt;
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
  // Text wider than the column is not cut but pushes the rest of the line right. In width 5 the
  // text "-12.5" leaves a pad of 0, which becomes 1, so two neighbouring figures cannot run
  // together.
  std::size_t pad = text.size() < width ? width - text.size() : 0;
  if (!first && pad == 0) pad = 1;
  line.append(pad, ' ');
  line += text;
}

// The ranks of deltas: 1 + how many are larger; 0 where there is none.
std::array<int, 4> Ranks(const std::array<std::optional<double>, 4>& deltas) {
  std::array<int, 4> ranks{};
  for (int f = 0; f < 4; ++f) {
    if (!deltas[f]) continue;
    ranks[f] = 1;
    for (int g = 0; g < 4; ++g) {
      // The strict comparison lets equal deltas share a rank: 4, 2, 2 and none rank 1, 2, 2 and 0.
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
    // The first value found seeds both low and high, since their starting 0 is not a datum. Values
    // 3, none and 8 give a count of 2 and a delta of 5.
    if (count == 0 || *value < low) low = *value;
    if (count == 0 || *value > high) high = *value;
    ++count;
  }
  if (count < 2) return std::nullopt;
  return high - low;
}

// Why an experiment of kind may have no ratio.
const char* MissingRatioReason(SignalToNoise kind) {
  // The enumerator's value is used as the row index, so the rows of kSignalToNoiseKinds must stand
  // in the order of the enumerators.
  return kSignalToNoiseKinds[static_cast<std::size_t>(kind)].missing;
}

// Stores in problem why field, the experiment or replicate (what) of a
// run on line, is not one; returns false.
bool CountProblem(long line, const char* what, const std::string& field,
                  Problem& problem) {
  problem = {line, std::string("the ") + what + ' ' + QuotedField(field) +
                       " is not a whole number from 1 to " +
                       PowerOfTwoText(kMaxCountPower)};
  return false;
}

std::string RangeProblem(const std::string& shown) {
  return "the performance " + shown + " is beyond " +
         Shown(-kMaxPerformance) + " to " + Shown(kMaxPerformance);
}

// The response table of one figure: a row per level, delta and rank.
template <typename Get>
std::string ResponseTable(const ResponseTables& tables, const char* title,
                          Get get, std::optional<double> FactorResponse::*delta,
                          int FactorResponse::*rank) {
  // The first column is as wide as "level" and "delta"; a new row title must be 5 characters long
  // or the figures below the heading shift.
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
  // The trailing space brings this title to the width of the first column.
  line = "rank ";
  for (const FactorResponse& factor : tables.factors) {
    // Rank 0 is what Ranks leaves for a factor without a delta, so it prints as a dash.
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
  std::string wrapped;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // Each line must end with a line end. Without the last one, find would give npos, npos + 1 is
    // 0, and the loop would start over from the beginning for ever. Callers therefore add "\n" to
    // text that lacks it.
    start = end + 1;
    std::size_t indent = 0;
    if (line.compare(0, 2, "- ") == 0) indent = 2;
    if (line.size() > 2 && line[0] >= '0' && line[0] <= '9' &&
        line.compare(1, 2, ". ") == 0) {
      indent = 3;
    }
    while (line.size() > kLineWidth) {
      // The search starts at index 78, so a space just after a full 78 characters still counts and
      // the piece before it is exactly kLineWidth wide.
      const std::size_t space = line.rfind(' ', kLineWidth);
      // A word too long for the line stays whole. A space inside the indent must not count as a
      // break either: the remainder would be indented again to the same line and the loop would
      // not end.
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
  // This also covers an analysis with no experiments, where both counts are 0.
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
  // The caller passes a factor whose levels differ in count, so at least one level was run. With
  // exactly one, run holds its index and the sentence names that level instead of listing counts
  // such as 9, 0 and 0.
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
  // If the nine cells of a pair are equal, the levels of both its factors are equal too. An uneven
  // factor therefore makes its pairs uneven as well, and listing those would only repeat the first
  // finding.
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
    // short_experiments holds number and run count of each experiment below most_runs, so it has
    // entries whenever the two extremes differ.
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
  // This return also keeps a p of 0 away from the logarithm below.
  if (p < 0.0001) return "p < 0.0001";
  // The unit is the place of the second significant digit. For p = 0.03456 the logarithm is about
  // -1.46, its floor -2, and the unit 0.001; 34.56 units round to 35, printed as 0.035.
  const double unit = std::pow(10.0, std::floor(std::log10(p)) - 1);
  return "p = " + Shown(std::round(p / unit) * unit);
}

// What an analysis of variance lets a student claim of factor f's effect,
// of size delta, on what ("S/N", "the mean"), with unit after the figure.
std::string Claim(const AnovaTable& table, int f, const char* what,
                  const std::optional<double>& delta, const char* unit) {
  std::string text = std::string(1, kFactorName[f]) + "'s effect on " + what;
  const AnovaRow& row = table.factors[f];
  // A factor with no df was confounded with others or run at one level, so its SS of 0 says
  // nothing about its effect. This must be tested before the p value, which is absent for such a
  // factor as well.
  if (!table.done || !delta || row.df == 0) {
    return text + " cannot be told from the others' or from the noise";
  }
  text += " (" + Shown(*delta) + unit + ")";
  // A pooled factor has no p, because Finish computes p just for factors still in the model; it
  // has to be caught before the test for a missing p.
  if (table.pooled[f] != Pooled::kNo) return text + " is within the noise (pooled)";
  // The p is missing here when the error has no df, or when its mean square is 0 and the F would
  // be a division by 0.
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
    // best_level is negative when no level of the factor has an S/N, and may not be used as an
    // index then.
    best += factor.best_level < 0 ? "-" : Shown(factor.levels[factor.best_level].level);
    claims += "- " + Claim(tables.ratio_anova, f, "S/N", factor.ratio_delta, " dB");
    claims += tables.ratio_anova.Significant(f) ? "\n" : ": any level will do; choose by cost\n";
  }
  const std::string rule = "(an effect is real where p < " + Shown(kSignificance) + ")";
  // Kinds without a second step get the list of best levels and claims but no word on an
  // adjustment factor.
  if (!HasStepTwo(tables.kind)) {
    return "Levels of highest S/N " + rule + ": " + best + "\n" + claims;
  }
  std::string text = "Two-step reading " + rule + ":\n"
                     "1. Levels of highest S/N: " + best + "\n" + claims;
  if (tables.significant_adjustment >= 0) {
    const int f = tables.significant_adjustment;
    const std::string name(1, kFactorName[f]);
    // The p may be read without a test: AddAnovas picks as adjustment factor one that is
    // significant for the mean, and Significant requires a p.
    const AnovaRow& row = tables.mean_anova.factors[f];
    return text + "2. Adjustment factor: " + name + ", whose effect on the mean (" +
           Shown(tables.factors[f].mean_delta, "-") + ") is real (" + PText(*row.p) +
           ") while its effect on S/N is within the noise; set the others as in "
           "step 1, and " + name + " to bring the mean onto its target\n";
  }
  // Reached when AddAnovas found no adjustment factor. Any factor that is significant for the mean
  // must then be significant for the S/N too, or it would have been chosen, which is why the last
  // sentence can say so of the whole list.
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

// A level's sums for one kind of S/N.
struct LevelTotals {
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
      // This is the plain average of the experiments' means, while the analysis of variance
      // weights each mean by its runs. The two agree in balance but can differ where run counts
      // do.
      level.mean = from.means / static_cast<double>(from.experiments);
    }
    level.ratios = from.ratios;
    // A level without an S/N keeps an empty ratio and cannot become the best level.
    if (from.ratios == 0) continue;
    level.ratio = from.ratio_sum / static_cast<double>(from.ratios);
    // best_level is set just where a ratio exists, so the ratio it points to can be read. On a tie
    // the strict comparison keeps the lower level.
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

// The ranks.
void Rank(ResponseTables& tables) {
  // Works across factors, so the deltas of all four must have been filled in by FactorFrom first.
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
  // The first factor's level is the row and the second's the column of a 3 by 3 grid: levels 2 and
  // 1 (counted from 0) give cell 3 * 2 + 1 = 7.
  return 3 * std::size_t{levels[kFactorPairs[p][0]]} +
         levels[kFactorPairs[p][1]];
}

// A datum of an analysis of variance: a configuration's figure, weighted
// by the runs it stands for.
struct Datum {
  double weight;
  double value;
  std::array<std::uint8_t, 4> levels;
};

// Boost.Math reports bad arguments by its return value, never by an
// exception: the arguments below are checked before they are passed.
using Policy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>>;
using FisherF = boost::math::fisher_f_distribution<double, Policy>;
using StudentT = boost::math::students_t_distribution<double, Policy>;

// The chance of an F of at least f with df1 and df2 degrees of freedom.
std::optional<double> UpperTail(double f, std::uint64_t df1, std::uint64_t df2) {
  // No df on either side, or an F that is negative or not finite, has no tail to compute and gives
  // none.
  if (df1 == 0 || df2 == 0 || !std::isfinite(f) || f < 0) return std::nullopt;
  const FisherF fisher(static_cast<double>(df1), static_cast<double>(df2));
  // Asking Boost for the complement keeps the digits of a very small p, which 1 minus the cdf
  // would lose to rounding.
  return Reported(boost::math::cdf(boost::math::complement(fisher, f)));
}

// The F that 5% of F(1, df) exceed: the square of the t that 2.5% of
// Student's t with df exceed.
double UpperFivePercent(std::uint64_t df) {
  // df must be above 0. HalfWidth sees to that by returning early for a table that is not
  // predictable, which is one whose error has no mean square.
  const StudentT t(static_cast<double>(df));
  // Both tails of t fall in the one upper tail of its square, hence 2.5% here for 5% there. With
  // df 10 the t is about 2.228 and the result about 4.96.
  const double quantile = boost::math::quantile(boost::math::complement(t, 0.025));
  return quantile * quantile;
}

// A least-squares fit of the main effects of some factors.
struct Fit {
  double rss = 0;  // the residual sum of squares, weighted
  // The number of independent columns, the constant included. Data minus rank is the df left for
  // the error, and the fall in rank when a factor is dropped is that factor's df.
  int rank = 0;
  // The fitted value at each configuration whose levels the fit can tell
  // apart, by position.
  std::array<std::optional<double>, 81> fitted;
};

// A column of a fit: the constant (factor -1), or a factor's level.
struct Column {
  int factor;
  int level;
};

// The sum of the squares of v.
double SumOfSquares(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0,
                         [](double sum, double x) { return sum + x * x; });
}

// An orthonormal basis, built a column at a time by modified Gram-Schmidt,
// each column orthogonalised twice, with R of the QR decomposition.
class Basis {
 public:
  // Takes from v its parts along the basis, adding them to coefficients
  // (one per vector of the basis).
  void Project(std::vector<double>& v, std::vector<double>& coefficients) const {
    // The first pass leaves a small remainder along the basis when v nearly lies in it; the second
    // takes that off. Each dot product is added to coefficients, so they hold the sum of both
    // passes.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t k = 0; k < vectors_.size(); ++k) {
        const std::vector<double>& q = vectors_[k];
        // The product is taken with v as already reduced by the earlier vectors, not with the
        // original column. This is what makes the method the modified form and keeps rounding
        // errors from building up.
        const double dot =
            std::inner_product(q.begin(), q.end(), v.begin(), 0.0);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] -= dot * q[i];
        coefficients[k] += dot;
      }
    }
  }

  // Adds column v to the basis and returns true; returns false, leaving
  // the basis as it was, when what is left of v is below 1e-9 of it.
  bool Add(std::vector<double> v) {
    // v is a copy, so the reduction below does not touch the caller's column.
    const double before = SumOfSquares(v);
    std::vector<double> coefficients(vectors_.size() + 1, 0);
    Project(v, coefficients);
    const double after = SumOfSquares(v);
    // Sums of squares are compared, so the limit of 1e-9 on lengths appears as its square. Written
    // with a negation, the test also refuses a column whose sum is not a number.
    if (!(after > 1e-18 * before)) return false;
    const double norm = std::sqrt(after);
    std::transform(v.begin(), v.end(), v.begin(),
                   [norm](double x) { return x / norm; });
    // The length left over is the diagonal entry of R. It is above 0 after the test above, which
    // lets Solve divide by it.
    coefficients.back() = norm;
    vectors_.push_back(std::move(v));
    r_.push_back(std::move(coefficients));
    return true;
  }

  std::size_t Size() const { return vectors_.size(); }

  // The coefficients b of the columns added, from their projections z:
  // R b = z, by back substitution.
  std::vector<double> Solve(const std::vector<double>& z) const {
    const std::size_t m = vectors_.size();
    std::vector<double> b(m, 0);
    // Runs from the last column to the first, as each coefficient needs those after it. z must
    // have one entry per vector, as Project fills it.
    for (std::size_t j = m; j-- > 0;) {
      double sum = z[j];
      // r_ is stored by column, so r_[k][j] with k above j is the entry of R in row j and column
      // k.
      for (std::size_t k = j + 1; k < m; ++k) sum -= r_[k][j] * b[k];
      b[j] = sum / r_[j][j];
    }
    return b;
  }

 private:
  std::vector<std::vector<double>> vectors_;
  std::vector<std::vector<double>> r_;  // r_[j][k]: column j on vector k
};

// The fitted value, center + scale * the model's, at each configuration
// whose levels are all known, from the coefficients b of columns.
std::array<std::optional<double>, 81> FittedValues(
    const std::vector<Column>& columns, const std::vector<double>& b,
    const std::array<std::array<bool, 3>, 4>& unknown, double center,
    double scale) {
  std::array<std::array<double, 3>, 4> effect{};
  std::array<bool, 4> in_model{};
  // Column 0 is the constant, so factors start at 1. Level index 0 has no column and keeps effect
  // 0: the constant stands for every factor at its first level, and the other effects are
  // differences from that.
  for (std::size_t j = 1; j < columns.size(); ++j) {
    effect[columns[j].factor][columns[j].level] = b[j];
    in_model[columns[j].factor] = true;
  }
  std::array<std::optional<double>, 81> fitted;
  for (int position = 0; position < 81; ++position) {
    const Configuration configuration = ConfigurationAt(position);
    double value = b[0];
    bool known = true;
    for (int f = 0; f < 4; ++f) {
      // A factor outside the model has no influence on the fitted value, so its level matters
      // neither for the sum nor for whether the value is known.
      if (!in_model[f]) continue;
      const int level = LevelIndex(configuration[f], FactorLevels(f));
      known = known && !unknown[f][level];
      value += effect[f][level];
    }
    // Undoes the centring and scaling that FitFactors applied to the data before fitting.
    if (known) fitted[position] = center + scale * value;
  }
  return fitted;
}

// Fits data (at most 81) by weighted least squares to a constant and the
// main effects of the factors in model, a column for levels 2 and 3 of
// each; a column that depends on those before it is left out.
Fit FitFactors(const std::vector<Datum>& data, const std::array<bool, 4>& model) {
  // Needs at least one datum. Anova sees to that by returning before any fit when there are fewer
  // than 2 data.
  const std::size_t n = data.size();
  // The values centred on their weighted mean and scaled to at most 1,
  // so that their squares stay within a double.
  double center = 0;
  double weights = 0;
  double scale = 0;
  for (const Datum& datum : data) {
    weights += datum.weight;
    // A running weighted mean, which avoids summing large values first. Values 10 with weight 2
    // and 16 with weight 1 give 10, then 10 + 1 * 6 / 3 = 12.
    center += datum.weight * (datum.value - center) / weights;
  }
  for (const Datum& datum : data) {
    scale = std::max(scale, std::fabs(datum.value - center));
  }
  // When no value differs from the centre, a scale of 1 avoids dividing 0 by 0 and leaves the fit
  // with values of 0.
  if (scale == 0) scale = 1;

  // The constant goes in first: FittedValues relies on it being column 0, and later columns are
  // judged dependent against it.
  std::vector<Column> columns = {{-1, 0}};
  for (int f = 0; f < 4; ++f) {
    if (!model[f]) continue;
    // The columns of all three levels would add up to the constant, so the first level gets none.
    // A factor thus adds at most 2 to the rank.
    columns.push_back({f, 1});
    columns.push_back({f, 2});
  }
  Basis basis;
  std::vector<Column> kept;
  std::array<std::array<bool, 3>, 4> unknown{};  // levels without data
  bool dependent = false;
  for (const Column& column : columns) {
    std::vector<double> v(n);
    std::transform(data.begin(), data.end(), v.begin(), [&column](const Datum& d) {
      const bool in = column.factor < 0 || d.levels[column.factor] == column.level;
      // Multiplying columns and values by the root of the weight turns the weighted problem into
      // an ordinary one, as the squares then carry the weight.
      return in ? std::sqrt(d.weight) : 0.0;
    });
    // No datum is at this level, so its effect is unknown but harms nothing else. The constant
    // cannot come here, where its factor of -1 would be a bad index, because each datum has a
    // positive weight.
    if (SumOfSquares(v) == 0) {
      unknown[column.factor][column.level] = true;
    } else if (basis.Add(v)) {
      kept.push_back(column);
    } else {
      dependent = true;
    }
  }
  std::vector<double> y(n);
  std::transform(data.begin(), data.end(), y.begin(), [center, scale](const Datum& d) {
    return std::sqrt(d.weight) * ((d.value - center) / scale);
  });
  std::vector<double> z(basis.Size(), 0);
  basis.Project(y, z);
  Fit fit;
  // What is left of data the model fits exactly is rounding: 0.
  fit.rss = basis.Size() == n ? 0 : SumOfSquares(y) * scale * scale;
  fit.rank = static_cast<int>(basis.Size());
  // With a dependent column the effects cannot be shared out among the factors in one way, so no
  // fitted values are given. The rss and the rank do not depend on that split and still hold.
  if (!dependent) {
    fit.fitted = FittedValues(kept, basis.Solve(z), unknown, center, scale);
  }
  return fit;
}

// The rows of the factors of model in table: each one's df and SS, what
// leaving it alone out of the fit of model (fit) adds to the error.
void FactorRows(const std::vector<Datum>& data, const std::array<bool, 4>& model,
                const Fit& fit, AnovaTable& table) {
  for (int f = 0; f < 4; ++f) {
    if (!model[f]) continue;
    // Each factor is dropped on its own from the same model, so the SS does not depend on the
    // order of the factors. In a design that is not balanced these SS need not add up to the
    // model's.
    std::array<bool, 4> without = model;
    without[f] = false;
    const Fit dropped = FitFactors(data, without);
    AnovaRow& row = table.factors[f];
    // The row is cleared because the last round of pooling left figures in it. Rows of factors no
    // longer in the model are skipped above and keep the figures they had when they were pooled.
    row = AnovaRow();
    // A factor run at three levels and not confounded gives 2. One whose columns the other factors
    // already explain leaves the rank unchanged and gets 0.
    row.df = static_cast<std::uint64_t>(fit.rank - dropped.rank);
    // The larger model cannot fit worse, so a negative difference is rounding and becomes 0.
    row.ss = row.df == 0 ? 0 : std::max(0.0, dropped.rss - fit.rss);
    if (row.df > 0) row.ms = row.ss / static_cast<double>(row.df);
  }
}

// The factor of model to pool next into an error of error_df and
// error_ss, and why; -1 for none: the smallest SS while the error has
// fewer than half the total df, then the smallest MS below the error's.
int NextToPool(const AnovaTable& table, const std::array<bool, 4>& model,
               std::uint64_t error_df, double error_ss, Pooled& why) {
  int pool = -1;
  // Nine S/N from nine experiments, with four factors of 2 df each, give a total of 8 df and an
  // error of 0. 0 < 8 pools one factor and 4 < 8 a second; then 8 < 8 fails with 4 df in the
  // error, and the rule on the MS takes over.
  if (2 * error_df < table.total.df) {
    // The reason is set before a factor is found; the caller may use it just when the result is
    // not -1.
    why = Pooled::kFewErrorDf;
    for (int f = 0; f < 4; ++f) {
      const AnovaRow& row = table.factors[f];
      // A factor without df would add nothing to the error, so it is passed over. On equal SS the
      // earlier factor goes first.
      if (model[f] && row.df > 0 && (pool < 0 || row.ss < table.factors[pool].ss)) {
        pool = f;
      }
    }
    // This may be -1 while the error still has too few df: no factor with df is left to pool, and
    // the second rule is not tried.
    return pool;
  }
  if (error_df == 0) return -1;
  why = Pooled::kBelowError;
  const double error_ms = error_ss / static_cast<double>(error_df);
  for (int f = 0; f < 4; ++f) {
    const std::optional<double>& ms = table.factors[f].ms;
    // Compared with the error as it stands in this round. Pooling changes that error, so Anova
    // fits again and asks anew instead of pooling several factors at once.
    if (model[f] && ms && *ms < error_ms &&
        (pool < 0 || *ms < *table.factors[pool].ms)) {
      pool = f;
    }
  }
  return pool;
}

// The error's row, each kept factor's F and p, every row's percentage,
// and what the prediction needs, once the pooling is done.
void Finish(AnovaTable& table, const std::array<bool, 4>& model, const Fit& fit) {
  const std::uint64_t error_df = table.error.df;
  if (error_df > 0) table.error.ms = table.error.ss / static_cast<double>(error_df);
  const std::optional<double>& error_ms = table.error.ms;
  std::uint64_t kept_df = 0;
  for (int f = 0; f < 4; ++f) {
    AnovaRow& row = table.factors[f];
    // A sum of squares below 1e-13 of the total's is rounding: 0.
    if (row.ss < 1e-13 * table.total.ss) {
      row.ss = 0;
      if (row.ms) row.ms = 0.0;
    }
    if (!model[f]) continue;
    kept_df += row.df;
    // An error mean square of 0 leaves F and p empty, since any effect would come out infinitely
    // large against it.
    if (!row.ms || !error_ms || !(*error_ms > 0)) continue;
    row.f = Reported(*row.ms / *error_ms);
    if (row.f) row.p = UpperTail(*row.f, row.df, error_df);
  }
  if (table.total.ss > 0) {
    const auto percent = [&table](AnovaRow& row) {
      // A pooled factor's row keeps its own SS while the error's SS contains it as well, so the
      // printed percentages need not add up to 100.
      row.contribution = Reported(100 * (row.ss / table.total.ss));
    };
    for (AnovaRow& row : table.factors) percent(row);
    percent(table.error);
    percent(table.total);
  }
  table.fitted = fit.fitted;
  // The usual effective number of replications: data over 1 plus the df of the kept factors. Nine
  // data with two kept factors of 2 df each give 9 / 5 = 1.8.
  table.effective_replications =
      static_cast<double>(table.data) / static_cast<double>(1 + kept_df);
  // It is enough that the error has df. If its mean square is 0 the interval exists and has a
  // width of 0.
  table.predictable = error_ms.has_value();
}

// The analysis of variance of data, n in all (the sum of their weights),
// whose runs spread by within about their configurations' figures.
AnovaTable Anova(const std::vector<Datum>& data, double within,
                 std::uint64_t n) {
  AnovaTable table;
  table.data = n;
  // One datum has no spread to divide up; done stays unset, and printing code and predictions
  // check it.
  if (n < 2) return table;
  table.done = true;
  table.total.df = n - 1;
  // The fit with no factors has just the constant, so its rss is the spread of the configurations
  // about the overall mean. Adding the spread within configurations gives that of the single runs.
  table.total.ss = within + FitFactors(data, {}).rss;
  std::array<bool, 4> model = {true, true, true, true};
  Fit fit = FitFactors(data, model);
  const std::uint64_t before = n - static_cast<std::uint64_t>(fit.rank);
  // The runs beyond the first at each configuration measure noise alone; the rest of the error is
  // lack of fit. Nine configurations of 3 runs give 27 - 9 = 18 pure df, and with a rank of 9 the
  // error has 18 as well, leaving 0. Both are taken before pooling.
  table.pure_df = n - data.size();
  table.lack_of_fit_df = before - table.pure_df;
  // Each turn takes one factor out of the model or ends the loop, so there are at most four
  // poolings. The error and the factor rows must be up to date before NextToPool compares them.
  for (;;) {
    table.error.df = n - static_cast<std::uint64_t>(fit.rank);
    table.error.ss = within + fit.rss;
    FactorRows(data, model, fit, table);
    Pooled why = Pooled::kNo;
    const int pool = NextToPool(table, model, table.error.df, table.error.ss, why);
    if (pool < 0) break;
    model[pool] = false;
    table.pooled[pool] = why;
    fit = FitFactors(data, model);
  }
  Finish(table, model, fit);
  return table;
}

// Adds to tables the analyses of variance of experiments (runs in all):
// of each experiment's mean, weighted by its runs, with the spread of its
// runs; and of each S/N; and the adjustment factor they give.
void AddAnovas(const std::vector<Experiment>& experiments, std::uint64_t runs,
               ResponseTables& tables) {
  std::vector<Datum> means;
  std::vector<Datum> ratios;
  double within = 0;
  for (const Experiment& experiment : experiments) {
    const RunStatistics& statistics = experiment.runs;
    // The mean weighted by its runs, together with the squared deviations gathered in within,
    // carries all that the sums of squares need, so single runs are not stored.
    means.push_back({static_cast<double>(statistics.Runs()), statistics.Mean(),
                     experiment.levels});
    within += statistics.SquaredDeviations();
    const std::optional<double> ratio = statistics.Ratio(tables.kind);
    if (ratio) ratios.push_back({1, *ratio, experiment.levels});
  }
  tables.mean_anova = Anova(means, within, runs);
  // Each S/N counts as one datum, so there is no spread within a configuration and no pure error.
  // Experiments without an S/N are left out, and n shrinks with them.
  tables.ratio_anova = Anova(ratios, 0, ratios.size());
  if (!HasStepTwo(tables.kind)) return;
  int& adjustment = tables.significant_adjustment;
  for (int f = 0; f < 4; ++f) {
    // An adjustment factor must move the mean without moving the S/N, so that setting it does not
    // undo the first step.
    if (!tables.mean_anova.Significant(f) || tables.ratio_anova.Significant(f)) {
      continue;
    }
    if (adjustment < 0 ||
        *tables.mean_anova.factors[f].p < *tables.mean_anova.factors[adjustment].p) {
      adjustment = f;
    }
  }
}

// The half-width of the 95% interval from table of a prediction
// (confirmation_runs 0), or of what a confirmation whose figure is the
// average of confirmation_runs data should give: the prediction's own
// uncertainty, and the confirmation's.
std::optional<double> HalfWidth(const AnovaTable& table, double confirmation_runs = 0) {
  if (!table.predictable) return std::nullopt;
  // The first term is the prediction's own uncertainty, the second that of the confirming average.
  // With 1.8 effective replications and 3 confirmation runs the share is 0.556 + 0.333 = 0.889. A
  // count of 0 drops the second term instead of dividing by it.
  const double share = 1 / table.effective_replications +
                       (confirmation_runs > 0 ? 1 / confirmation_runs : 0);
  return Reported(std::sqrt(UpperFivePercent(table.error.df) * *table.error.ms * share));
}

// Adds run to analysis and returns true; otherwise stores in problem why
// it cannot and returns false.
bool TakeRun(ResultsRun& run, Analysis& analysis, Problem& problem) {
  std::uint64_t experiment = 0;
  if (!run.Experiment(experiment)) {
    return CountProblem(run.Line(), "experiment", run.ExperimentText(),
                        problem);
  }
  std::uint64_t replicate = 0;
  // The replicate has to be a valid number but is not passed on: runs are told apart by being
  // separate rows.
  if (!run.Replicate(replicate)) {
    return CountProblem(run.Line(), "replicate", run.ReplicateText(), problem);
  }
  Configuration configuration{};
  if (!run.Levels(configuration, problem)) return false;
  double performance = 0;
  if (!run.Performance(performance, problem)) return false;
  // The negated form also refuses a value that is not a number. Analysis::Add has the same limit,
  // but testing here lets the message quote the field as written in the file.
  if (!(std::fabs(performance) <= kMaxPerformance)) {
    problem = {run.Line(), RangeProblem(QuotedField(run.PerformanceText()))};
    return false;
  }
  // The analysis knows nothing of files, so it fills in just the message and the line is added
  // here.
  if (!analysis.AddRun(experiment, configuration, performance,
                       problem.message)) {
    problem.line = run.Line();
    return false;
  }
  return true;
}

}  // namespace

// The position of a pair here is its index in pair_balanced and in the counts that Tables makes,
// so those arrays follow this order.
const std::array<std::array<int, 2>, 6> kFactorPairs = {
    {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

// Functions look a kind up by its enumerator's value, so the order of the rows matters. The last
// field says whether a second step, bringing the mean onto a target, makes sense for the kind.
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

bool ParseSignalToNoise(const std::string& name, SignalToNoise& kind) {
  return std::any_of(kSignalToNoiseKinds.begin(), kSignalToNoiseKinds.end(),
                     [&](const SignalToNoiseKind& row) {
                       if (name != row.argument) return false;
                       // Set on a match alone: with an unknown name the caller's kind stays as it
                       // was.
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
  mean_ += delta / static_cast<double>(runs_);
  squared_deviations_ += delta * (y - mean_);
  sum_of_squares_ += y * y;
  // The inverse square of 0 would make the sum infinite, so a zero is noted apart and Ratio gives
  // none for the larger-the-better kind.
  if (y == 0) {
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
      // One run has no variance, and a variance of 0 would send the ratio to infinity.
      if (runs_ < 2 || squared_deviations_ == 0) return std::nullopt;
      const double variance = squared_deviations_ / (n - 1);
      if (kind == SignalToNoise::kVariance) {
        return Reported(-10 * std::log10(variance));
      }
      // A mean of 0 gives the logarithm of 0, which Reported turns into none. Runs 4 and 6 have
      // mean 5 and variance 2, so the ratio is 10 log10(25 / 2), about 10.97 dB.
      return Reported(10 * std::log10(mean_ * mean_ / variance));
    }
    case SignalToNoise::kSmaller:
      // When every run is 0 the logarithm is infinite, and Reported gives none.
      return Reported(-10 * std::log10(sum_of_squares_ / n));
    case SignalToNoise::kLarger:
      // The larger-the-better kind is computed after the switch, so that each path through the
      // function ends in a return.
      break;
  }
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
  return std::all_of(factor_balanced.begin(), factor_balanced.end(),
                     [](bool balanced) { return balanced; }) &&
         std::all_of(pair_balanced.begin(), pair_balanced.end(),
                     [](bool balanced) { return balanced; }) &&
         fewest_runs == most_runs;
}

bool Analysis::AddRun(std::uint64_t experiment,
                      const Configuration& configuration, double performance,
                      std::string& problem) {
  return Add(experiment, configuration, performance, false, problem);
}

bool Analysis::AddConfirmationRun(std::uint64_t experiment,
                                  const Configuration& configuration,
                                  double performance, std::string& problem) {
  return Add(experiment, configuration, performance, true, problem);
}

void Analysis::KeepToDesign(const std::vector<Configuration>& design) {
  // Takes effect for runs added from now on: Add sends those outside the design to the
  // confirmations, while earlier runs stay where they were put. Calling it again replaces the
  // design.
  design_.emplace();
  design_->fill(false);
  for (const Configuration& row : design) (*design_)[PositionOf(row)] = true;
}

bool Analysis::Add(std::uint64_t experiment,
                   const Configuration& configuration, double performance,
                   bool confirmation, std::string& problem) {
  // Every check comes before the first change of state, so a refused run leaves the analysis as it
  // was.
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
  // Just the run added before is compared, so the rule covers consecutive runs with the same
  // number. started_ keeps the first run from being compared with a configuration that does not
  // exist yet.
  if (started_ && last_number_ == experiment && last_position_ != position) {
    problem = ChangedConfigurationProblem(experiment,
                                          ConfigurationAt(last_position_));
    return false;
  }
  // A run outside the design counts as a confirmation even if it came through AddRun, so it does
  // not disturb the design's balance.
  if (design_ && !(*design_)[position]) confirmation = true;
  std::vector<Experiment>& experiments =
      confirmation ? confirmations_ : experiments_;
  // The grouping goes by configuration, not by number: runs at the same levels join one
  // experiment, which keeps the number of its first run. There are thus at most 81 experiments,
  // one per position. An index is stored because a pointer would not survive the vector's growth.
  int& at = (confirmation ? confirmation_at_ : experiment_at_)[position];
  if (at < 0) {
    at = static_cast<int>(experiments.size());
    Experiment next;
    next.number = experiment;
    next.levels = levels;
    experiments.push_back(next);
  }
  experiments[at].runs.Add(performance);
  // runs_ must equal the sum of the runs in experiments_, since Tables passes it to the analysis
  // of variance as the number of data.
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
      level.inverse_runs += 1 / static_cast<double>(experiment.runs.Runs());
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
    // An experiment has at least one run, so most_runs is 0 just before the first one; that first
    // count then seeds fewest_runs.
    if (tables.most_runs == 0 || runs < tables.fewest_runs) {
      tables.fewest_runs = runs;
    }
    tables.most_runs = std::max(tables.most_runs, runs);
  }
  // Needs a second pass, because the largest number of runs is known after the first has ended.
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
  // Each experiment sits at exactly one level of the first factor, so adding up that factor's
  // levels counts each S/N once. Any other factor would give the same sum.
  for (const LevelResponse& level : tables.factors[0].levels) {
    tables.ratios += level.ratios;
  }
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const std::array<std::uint64_t, 9>& cells = pairs[p];
    // Nine equal cells mean that every combination of the two factors' levels came equally often.
    // A nine-run orthogonal array has 1 in each.
    tables.pair_balanced[p] =
        std::all_of(cells.begin(), cells.end(),
                    [&cells](std::uint64_t count) { return count == cells[0]; });
  }
  Rank(tables);

  // Comes last and reads tables.kind, which must be set by then.
  AddAnovas(experiments_, runs_, tables);
  return tables;
}

bool AnovaTable::Significant(int factor) const {
  const AnovaRow& row = factors[factor];
  // A factor that was pooled, or has no p, does not count as significant, so callers may read its
  // p after a true result.
  return done && pooled[factor] == Pooled::kNo && row.p &&
         *row.p < kSignificance;
}

std::optional<double> LevelStandardError(const ResponseTables& tables,
                                         bool ratio, int factor, int level) {
  const AnovaTable& table = ratio ? tables.ratio_anova : tables.mean_anova;
  const LevelResponse& at = tables.factors[factor].levels[level];
  if (!table.done || !table.error.ms || !(*table.error.ms > 0)) return std::nullopt;
  if (ratio) {
    // A level with a ratio has at least one experiment with an S/N, so the division below is not
    // by 0.
    if (!at.ratio) return std::nullopt;
    return Reported(std::sqrt(*table.error.ms / static_cast<double>(at.ratios)));
  }
  if (!at.mean) return std::nullopt;
  // An experiment's mean of r runs has variance MS / r, and the level mean is the average of k of
  // these. With MS 4 and three experiments of 3 runs, inverse_runs is 1 and the result 2 / 3, the
  // same as for an average of nine runs.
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
  // The fitted value is missing when a level was not run or the effects could not be told apart;
  // the interval is then left out with it.
  if (mean.done && mean.fitted[here]) {
    prediction.mean = Reported(*mean.fitted[here]);
    prediction.mean_half_width = HalfWidth(mean);
  }
  const AnovaTable& ratio = tables.ratio_anova;
  if (ratio.done && ratio.fitted[here]) {
    prediction.ratio = Reported(*ratio.fitted[here]);
    prediction.ratio_half_width = HalfWidth(ratio);
    // The gain compares two predictions of the same fit, not a prediction with an observed S/N,
    // and needs both to exist.
    const std::optional<double>& start = ratio.fitted[PositionOf(from)];
    if (start) prediction.gain = Reported(*ratio.fitted[here] - *start);
  }
  return prediction;
}

std::optional<bool> Confirmation::Within() const {
  if (!mean_within && !ratio_within) return std::nullopt;
  // A figure that could not be compared does not count against the other: a mean within and no
  // verdict on the S/N gives true.
  return mean_within.value_or(true) && ratio_within.value_or(true);
}

Confirmation Confirm(const ResponseTables& tables, const Experiment& runs) {
  Confirmation confirmation;
  confirmation.at = LevelsOf(runs);
  confirmation.number = runs.number;
  confirmation.runs = runs.runs.Runs();
  confirmation.mean = runs.runs.Mean();
  confirmation.ratio = runs.runs.Ratio(tables.kind);
  // The gain is not used here, so the same configuration serves as its starting point.
  const Prediction prediction = Predict(tables, confirmation.at, confirmation.at);
  confirmation.predicted_mean = prediction.mean;
  confirmation.predicted_ratio = prediction.ratio;
  // The prediction's half-width serves as a test that an interval can be had. The one stored is
  // wider, because it adds the uncertainty of the confirming runs.
  if (prediction.mean && prediction.mean_half_width) {
    confirmation.mean_half_width =
        HalfWidth(tables.mean_anova, static_cast<double>(confirmation.runs));
    if (confirmation.mean_half_width) {
      confirmation.mean_within = std::fabs(confirmation.mean - *prediction.mean) <=
                                 *confirmation.mean_half_width;
    }
  }
  if (prediction.ratio && prediction.ratio_half_width) {
    // The runs of a confirmation yield a single S/N, so it counts as one datum however many runs
    // there were.
    confirmation.ratio_half_width = HalfWidth(tables.ratio_anova, 1);
    if (confirmation.ratio && confirmation.ratio_half_width) {
      confirmation.ratio_within =
          std::fabs(*confirmation.ratio - *prediction.ratio) <=
          *confirmation.ratio_half_width;
    }
  }
  return confirmation;
}

Problem ReadResults(ByteSource& in, Analysis& analysis, char& separator) {
  ResultsReader results(in);
  ResultsRun run;
  Problem problem;
  while (results.Next(run)) {
    // Reading stops at the first bad run. Runs taken before it stay in the analysis, so a caller
    // that gets a problem back holds a partial one.
    if (!TakeRun(run, analysis, problem)) {
      separator = results.Separator();
      return problem;
    }
  }
  separator = results.Separator();
  // Next returns false both at the end and on a failure to read; the reader's own answer tells
  // them apart.
  return results.Failure();
}

std::string DescribeRuns(const ResponseTables& tables) {
  std::string text = Counted(tables.runs, "run", "runs") + " in " +
                     Counted(tables.experiments, "experiment", "experiments");
  // For 27 runs in 9 equal experiments this gives "27 runs in 9 experiments, 3 runs each"; with a
  // single experiment the total already says it.
  if (tables.experiments > 1) {
    text += ", " + std::to_string(tables.fewest_runs);
    if (tables.most_runs != tables.fewest_runs) {
      text += " to " + std::to_string(tables.most_runs);
    }
    text += std::string(" ") + ForCount(tables.most_runs, "run", "runs") + " each";
  }
  return text + "\nS/N: " + SignalToNoiseName(tables.kind) + ", " +
         SignalToNoiseFormula(tables.kind) + ", in dB\n";
}

namespace {

// The heading and the rows share these widths, and Cell keeps them aligned.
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
  text += "\nLevels 1, 2, 3:";
  for (int f = 0; f < 4; ++f) {
    text += std::string(f == 0 ? " " : "; ") + kFactorName[f] + ' ' +
            LevelList(f);
  }
  text += "\n";
  // Just the prose is wrapped. The tables must not go through Wrapped, which would treat a wide
  // row as text and break it at its spaces.
  const std::string notes = Wrapped(MissingRatios(tables) + Unbalanced(tables));
  if (!notes.empty()) text += "\n" + notes;
  text += "\n" + DescribeAnova(tables);
  const std::string steps = Wrapped(TwoSteps(tables));
  if (!steps.empty()) text += "\n" + steps;
  return text;
}

namespace {

// With five columns of kAnovaWidth the row comes to 10 + 6 + 60 = 76 characters, within
// kLineWidth. A name such as "A (pooled)" fills the first column exactly.
constexpr std::size_t kSourceWidth = 10;
constexpr std::size_t kDfWidth = 6;
constexpr std::size_t kAnovaWidth = 12;

// A row of an analysis of variance, as DescribeAnova prints it.
std::string AnovaRowText(const AnovaLine& row) {
  std::string line = row.source;
  // Pads a short source but does not cut one longer than the column.
  line.resize(std::max(line.size(), kSourceWidth), ' ');
  const std::array<std::string, 6> figures = AnovaFigures(*row.row);
  Cell(line, figures[0], kDfWidth);
  for (std::size_t i = 1; i < figures.size(); ++i) {
    Cell(line, figures[i].empty() ? "-" : figures[i], kAnovaWidth);
  }
  return line + "\n";
}

// The factors (as "C and D") for which keep(f) holds.
template <typename Keep>
std::string FactorList(Keep keep) {
  std::vector<char> names;
  for (int f = 0; f < 4; ++f) {
    if (keep(f)) names.push_back(kFactorName[f]);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name is joined by "and", those before it by commas, as in "B, C and D"; a single
    // name stands alone.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The heading of an analysis of variance titled title, with data as what
// it counts, or why there is none.
std::string Heading(const AnovaTable& table, const std::string& title,
                    const char* one, const char* many) {
  if (!table.done) return title + ": too few " + many + " (2 or more are needed)";
  return title + " (" + Counted(table.data, one, many) + ")";
}

// What the error of table (of many data) holds and what was pooled into
// it, not wrapped.
std::string Notes(const AnovaTable& table, const char* many) {
  std::string notes;
  const std::string pure = std::to_string(table.pure_df);
  const std::string lack = std::to_string(table.lack_of_fit_df);
  // The four cases follow from which of the two df counts are 0. They describe the error before
  // pooling, and what pooling added is told after them.
  if (table.pure_df > 0 && table.lack_of_fit_df == 0) {
    notes += "The error is pure error (" + pure +
             " df): the spread of the runs at each configuration.";
  } else if (table.pure_df == 0 && table.lack_of_fit_df > 0) {
    notes += "The error is lack of fit (" + lack +
             " df): what the factors' effects, added, leave unexplained of the " +
             many + ".";
  } else if (table.pure_df > 0) {
    notes += "The error holds pure error (" + pure +
             " df), the spread of the runs at each configuration, and lack of fit (" +
             lack + " df), what the factors' effects, added, leave unexplained.";
  } else {
    notes += "Before pooling, the error has no df.";
  }
  const std::string few = FactorList(
      [&table](int f) { return table.pooled[f] == Pooled::kFewErrorDf; });
  const std::string below = FactorList(
      [&table](int f) { return table.pooled[f] == Pooled::kBelowError; });
  if (!few.empty()) {
    notes += " Pooled into the error: " + few +
             ", of smallest SS, to give the error at least half of the " +
             std::to_string(table.total.df) + " df.";
  }
  if (!below.empty()) {
    notes += std::string(few.empty() ? " Pooled into the error: " : " Pooled too: ") +
             below + ", whose MS was below the error's.";
  }
  // Such a factor was not pooled and has no row worth reading, so it gets an explanation of its
  // own.
  const auto no_df = [&table](int f) { return table.factors[f].df == 0; };
  const std::string none = FactorList(no_df);
  if (!none.empty()) {
    int factors = 0;
    for (int f = 0; f < 4; ++f) factors += no_df(f) ? 1 : 0;
    notes += " " + none + " " + ForCount(static_cast<std::uint64_t>(factors), "has", "have") +
             " no df: run at one level, or always with the same levels of "
             "another factor.";
  }
  // This can remain even after pooling. Two experiments that differ in two factors leave each
  // factor with no df, as the other explains the same difference, so there is nothing to pool.
  if (!table.error.ms) notes += " With no error df, there is no F or p.";
  return notes;
}

// The titles of the analyses of variance, with what their data are.
struct AnovaKind {
  const char* title;
  const char* one;
  const char* many;
};
constexpr AnovaKind kMeanAnova = {"Analysis of variance of the means", "run", "runs"};
constexpr AnovaKind kRatioAnova = {"Analysis of variance of the S/N (dB)",
                                   "experiment with an S/N", "experiments with an S/N"};

// An analysis of variance of kind, with what its error holds and what was
// pooled into it.
std::string AnovaText(const AnovaTable& table, const AnovaKind& kind) {
  const std::string heading = Heading(table, kind.title, kind.one, kind.many);
  if (!table.done) return heading + "\n";
  std::string text = heading + "\n";
  std::string line = "source";
  line.resize(kSourceWidth, ' ');
  Cell(line, "df", kDfWidth);
  // The names must stand in the order in which AnovaFigures returns its figures.
  for (const char* name : {"SS", "MS", "F", "p", "percent"}) {
    Cell(line, name, kAnovaWidth);
  }
  text += line + "\n";
  for (const AnovaLine& row : AnovaLines(table)) text += AnovaRowText(row);
  return text + Wrapped(Notes(table, kind.many) + "\n");
}

}  // namespace

std::string AnovaRule() {
  return "Analyses of variance: a factor's SS is the rise in the error's "
         "SS when it is dropped from the model of the four factors' "
         "effects, added; percent is a source's SS over the total's; p "
         "is the chance of an F as large from noise alone. Pooling: while "
         "the error has fewer than half the total df, the factor of "
         "smallest SS is pooled into it; then any factor whose MS is "
         "below the error's.";
}

std::string AnovaHeading(const ResponseTables& tables, bool ratio) {
  const AnovaKind& kind = ratio ? kRatioAnova : kMeanAnova;
  return Heading(ratio ? tables.ratio_anova : tables.mean_anova, kind.title, kind.one,
                 kind.many);
}

// The lines hold pointers into table, so the table must outlive them.
std::array<AnovaLine, 6> AnovaLines(const AnovaTable& table) {
  std::array<AnovaLine, 6> lines;
  for (int f = 0; f < 4; ++f) {
    lines[f] = {std::string(1, kFactorName[f]) +
                    (table.pooled[f] != Pooled::kNo ? " (pooled)" : ""),
                &table.factors[f]};
  }
  lines[4] = {"error", &table.error};
  lines[5] = {"total", &table.total};
  return lines;
}

std::array<std::string, 6> AnovaFigures(const AnovaRow& row) {
  // A row with no df and no SS gets empty fields instead of a 0 that would read as a measured
  // effect of nothing. Its df is still shown.
  const bool empty = row.df == 0 && row.ss == 0;
  return {std::to_string(row.df), empty ? "" : Shown(row.ss), Shown(row.ms, ""),
          Shown(row.f, ""), Shown(row.p, ""), empty ? "" : Shown(row.contribution, "")};
}

std::string AnovaNotes(const ResponseTables& tables, bool ratio) {
  const AnovaTable& table = ratio ? tables.ratio_anova : tables.mean_anova;
  if (!table.done) return "";
  return Notes(table, (ratio ? kRatioAnova : kMeanAnova).many);
}

std::string DescribeAnova(const ResponseTables& tables) {
  return Wrapped(AnovaRule() + "\n") + "\n" + AnovaText(tables.mean_anova, kMeanAnova) +
         "\n" + AnovaText(tables.ratio_anova, kRatioAnova);
}

Configuration StepOneLevels(const ResponseTables& tables) {
  Configuration at{};
  for (int f = 0; f < 4; ++f) {
    const int best = tables.factors[f].best_level;
    // A factor without any S/N has no best level and falls back to its first, so the result is a
    // full configuration that Predict can take.
    at[f] = FactorLevels(f)[best < 0 ? 0 : best];
  }
  return at;
}

namespace {

std::string LevelsText(const Configuration& configuration) {
  std::string text;
  for (int f = 0; f < 4; ++f) {
    text += std::string(f == 0 ? "" : ", ") + kFactorName[f] + " = " +
            Shown(configuration[f]);
  }
  return text;
}

// A predicted figure with its interval, or why there is none.
std::string Predicted(const AnovaTable& table,
                      const std::optional<double>& value,
                      const std::optional<double>& half_width,
                      const char* unit) {
  // The tests go from the broadest cause to the narrowest, so the reason given is the first that
  // applies: no analysis, no value at this configuration, or no interval.
  if (!table.done) return "none (too few data)";
  if (!value) {
    return "none (a level of it was not run, or the factors' levels cannot "
           "be told apart)";
  }
  std::string text = Shown(*value) + unit;
  if (!half_width) return text + " (no error df to give it an interval)";
  return text + " +/- " + Shown(*half_width) + unit +
         " (effective replications " +
         Shown(table.effective_replications) + ")";
}

}  // namespace

// chosen_at and chosen_from tell whether the caller picked the two configurations; otherwise the
// text says which default they are.
std::string DescribePrediction(const ResponseTables& tables,
                               const Prediction& prediction, bool chosen_at,
                               bool chosen_from, bool wrapped) {
  std::string text =
      "Prediction at " + LevelsText(prediction.at) +
      (chosen_at ? "" : " (the levels of step 1)") +
      ", by the effects of the factors kept in each analysis of variance, "
      "added, with 95% intervals:\n" +
      "- mean: " +
      Predicted(tables.mean_anova, prediction.mean, prediction.mean_half_width, "") +
      "\n- S/N: " +
      Predicted(tables.ratio_anova, prediction.ratio, prediction.ratio_half_width,
                " dB") +
      "\n- S/N gain over " + LevelsText(prediction.from) +
      (chosen_from ? "" : " (the first experiment)") + ": " +
      (prediction.gain ? Shown(*prediction.gain) + " dB" : std::string("none")) + "\n";
  return wrapped ? Wrapped(text) : text;
}

namespace {

// An observed figure of a confirmation beside its predicted interval, and
// whether it is within.
std::string Beside(const std::optional<double>& observed,
                   const char* no_observed,
                   const std::optional<double>& predicted,
                   const std::optional<double>& half_width,
                   const std::optional<bool>& within, const char* unit) {
  std::string text = observed ? Shown(*observed) + unit
                              : std::string("none (") + no_observed + ")";
  if (!predicted) return text + "; no prediction here";
  text += "; predicted " + Shown(*predicted) + unit;
  if (!half_width) return text + ", with no error df to give it an interval";
  text += " +/- " + Shown(*half_width) + unit;
  // No verdict is printed when the S/N itself is missing, even though the predicted interval is
  // shown.
  if (within) text += *within ? ": within" : ": outside";
  return text;
}

}  // namespace

std::string DescribeConfirmation(const ResponseTables& tables,
                                 const Confirmation& confirmation,
                                 bool wrapped) {
  std::string text =
      "Confirmation at " + LevelsText(confirmation.at) + " (experiment " +
      std::to_string(confirmation.number) + ", " +
      Counted(confirmation.runs, "run", "runs") +
      "), beside the 95% interval the prediction gives it:\n" +
      "- mean: " +
      Beside(confirmation.mean, "", confirmation.predicted_mean,
             confirmation.mean_half_width, confirmation.mean_within, "") +
      "\n- S/N: " +
      Beside(confirmation.ratio, MissingRatioReason(tables.kind),
             confirmation.predicted_ratio, confirmation.ratio_half_width,
             confirmation.ratio_within, " dB") +
      "\n";
  if (confirmation.ratio_within && tables.experiments > 0 &&
      (confirmation.runs != tables.fewest_runs ||
       confirmation.runs != tables.most_runs)) {
    text += "(Its S/N is of " + Counted(confirmation.runs, "run", "runs") +
            ", the experiments' of " + std::to_string(tables.fewest_runs) +
            (tables.fewest_runs == tables.most_runs
                 ? ""
                 : " to " + std::to_string(tables.most_runs)) +
            ": an S/N of few runs lies high by chance, the more the fewer, "
            "so confirm with as many runs as each experiment had.)\n";
  }
  const std::optional<bool> within = confirmation.Within();
  if (!within) {
    text += "cannot be compared: the prediction has no interval here\n";
  } else if (*within) {
    text += "within: the additive model holds\n";
  } else {
    text += "outside: look for interactions or more noise than measured\n";
  }
  return wrapped ? Wrapped(text) : text;
}

std::string AnovaCsvHeader(char separator) {
  std::string text = "response,source,df,ss,ms,f,p,contribution\n";
  // A plain replacement is enough because none of the column names contains a comma.
  std::replace(text.begin(), text.end(), ',', separator);
  return text;
}

std::string AnovaCsv(const ResponseTables& tables, char separator) {
  std::string text = AnovaCsvHeader(separator);
  const auto row = [&text, separator](const char* response,
                                      const AnovaLine& line) {
    const AnovaRow& r = *line.row;
    // The fields follow the order of AnovaCsvHeader. Passing the separator to Shown as well gives
    // figures a decimal comma where semicolons part the fields, and a missing figure becomes an
    // empty field.
    text += std::string(response) + separator + line.source + separator +
            std::to_string(r.df) + separator + Shown(r.ss, separator) +
            separator + Shown(r.ms, "", separator) + separator +
            Shown(r.f, "", separator) + separator + Shown(r.p, "", separator) +
            separator + Shown(r.contribution, "", separator) + "\n";
  };
  const std::pair<const char*, const AnovaTable*> tables_of[] = {
      {"mean", &tables.mean_anova}, {"sn", &tables.ratio_anova}};
  for (const auto& [response, table] : tables_of) {
    // An analysis that was not done adds no rows, so the text may consist of the header alone.
    if (!table->done) continue;
    for (const AnovaLine& line : AnovaLines(*table)) row(response, line);
  }
  return text;
}

std::string DescribeReading(const ResponseTables& tables) {
  const std::string notes = MissingRatios(tables) + Unbalanced(tables);
  const std::string steps = TwoSteps(tables);
  // The blank line stands between the two parts just when both have text. Nothing is wrapped here,
  // unlike in DescribeTables.
  return notes + (notes.empty() || steps.empty() ? "" : "\n") + steps;
}

std::string ExperimentCsvRow(const Experiment& experiment, SignalToNoise kind,
                             char separator) {
  std::string row = std::to_string(experiment.number);
  for (const double level : LevelsOf(experiment)) {
    // The separator is appended on its own line; adding two chars together would be arithmetic,
    // not text.
    row += separator;
    row += Shown(level, separator);
  }
  const RunStatistics& runs = experiment.runs;
  row += separator;
  row += std::to_string(runs.Runs());
  row += separator;
  row += Shown(runs.Mean(), separator);
  row += separator;
  row += Shown(runs.StandardDeviation(), "", separator);
  row += separator;
  row += Shown(runs.Ratio(kind), "", separator);
  return row + "\n";
}

std::string EffectsCsv(const ResponseTables& tables, char separator) {
  std::string text = EffectsCsvHeader(separator);
  for (const FactorResponse& factor : tables.factors) {
    // Levels that were not run get a row too, with empty fields, so there are 4 * 3 = 12 rows
    // under the header whatever the data.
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
