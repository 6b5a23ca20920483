// The least-squares fit of the factors' main effects to a set of data, and
// the analysis of variance it gives, with the pooling of small effects
// into the error; and the distributions its p-values and intervals take,
// from Boost.Math.

#ifndef DOE_SIM_ANALYSIS_ANOVA_H_
#define DOE_SIM_ANALYSIS_ANOVA_H_

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A figure as reported: none unless finite, and 0 rather than -0.
std::optional<double> Reported(double value);

// A datum of an analysis of variance: a configuration's figure, weighted
// by the runs it stands for, and the index, 0 to 2, of each factor's
// level.
struct Datum {
  double weight;
  double value;
  std::array<std::uint8_t, 4> levels;
};

// A row of an analysis of variance: a factor's, the error's or the
// total's.
struct AnovaRow {
  std::uint64_t df = 0;
  double ss = 0;  // the sum of squares
  // The mean square, SS / df; none for the total, or without df.
  std::optional<double> ms;
  // The factor's F, its MS over the error's, and the chance of an F as
  // large from noise alone (Fisher's F distribution, with the factor's
  // and the error's df); none for the error and the total, for a pooled
  // factor, or without an error to compare with (no df, or an MS of 0).
  std::optional<double> f;
  std::optional<double> p;
  // SS as a percentage of the total SS; none when that is 0.
  std::optional<double> contribution;
};

// Why a factor was pooled into the error, if it was.
enum class Pooled {
  kNo,
  kFewErrorDf,   // the error had fewer than half the total df
  kBelowError,   // its MS was below the error's
};

// A factor's effect stands out of the noise, for the two-step reading,
// when its p is below this.
constexpr double kSignificance = 0.05;

// An analysis of variance of a main-effects model of the four factors,
// fitted by least squares (each configuration's mean weighted by its
// runs, or each configuration's S/N alike); each factor's SS is how much
// the error's SS grows when it alone is dropped from the model (type II),
// which for a balanced orthogonal array is the usual sum over its levels.
// Where the error has fewer than half the total df, the factors of
// smallest SS are pooled into it, one at a time, until it has at least
// half; then a factor whose MS is below the error's is pooled, one at a
// time, the smallest MS first (one whose MS equals the error's, but for
// rounding, is kept). The model is fitted again without each
// pooled factor, so that the error is that of the factors kept.
struct AnovaTable {
  // Whether there is an analysis: at least two data.
  bool done = false;
  std::uint64_t data = 0;  // the runs, or the experiments with an S/N
  // Each factor's row, A to D: as in the final model, or for a pooled
  // factor as it was when it was pooled. A factor whose levels cannot be
  // told apart from the others' (run at one level, or always with the
  // same levels of another factor) has 0 df.
  std::array<AnovaRow, 4> factors;
  std::array<Pooled, 4> pooled{};
  AnovaRow error;
  AnovaRow total;
  // The error's df from runs at one configuration (pure error), and from
  // configurations the model does not fit (lack of fit), before pooling.
  std::uint64_t pure_df = 0;
  std::uint64_t lack_of_fit_df = 0;
  // The fitted value of the model of the factors kept at each
  // configuration, by position (see position.h); none where a level was
  // not run, and everywhere when the factors' levels cannot be told apart.
  std::array<std::optional<double>, 81> fitted;
  // The data over 1 plus the df of the factors kept, and whether there is
  // an error to give a prediction its interval: for Predict.
  double effective_replications = 0;
  bool predictable = false;
  // Whether the factor's effect stands out of the noise: p below
  // kSignificance, not pooled.
  bool Significant(int factor) const;
};

// The analysis of variance of data (at most 81, one per configuration), n
// in all (the sum of their weights), whose runs spread by within (a sum of
// squared deviations) about their configurations' figures.
AnovaTable Anova(const std::vector<Datum>& data, double within,
                 std::uint64_t n);

// The chance of an F of at least f with df1 and df2 degrees of freedom;
// none for no df or an f that is not a finite number of at least 0.
std::optional<double> UpperTail(double f, std::uint64_t df1, std::uint64_t df2);

// The F that 5% of F(1, df) exceed (df at least 1): the square of the t
// that 2.5% of Student's t with df exceed.
double UpperFivePercent(std::uint64_t df);

// The t that 2.5% of Student's t with df degrees of freedom exceed, for
// any df above 0 (Satterthwaite's df need not be whole); and the t that a
// share tail (above 0, below 0.5) of it exceeds.
double UpperTwoAndAHalfPercentT(double df);
double UpperT(double df, double tail);

// The digamma and trigamma functions at x > 0, the first and second
// derivatives of the log of the gamma function: by their recurrences up
// to 10, then their asymptotic series, within 1e-12 of the true values.
// The log of a sample variance of n normal runs lies off the log of the
// true variance by the log of a chi-square with k = n - 1 df over k, whose
// mean is digamma(k/2) - ln(k/2) and variance trigamma(k/2).
double Digamma(double x);
double Trigamma(double x);

// The mean of the log of a chi-square of k > 0 df over k: digamma(k/2) -
// ln(k/2), how far the log of a sample variance of k + 1 normal runs lies
// off the log of the true variance on average.
double LogChiSquareMean(double k);

// The x > 0 at which trigamma, which falls from infinity to 0, is y > 0:
// by halving, on the log of x, to a relative 1e-12.
double InverseTrigamma(double y);

// How the least-squares fit of the main effects of the factors in model to
// data (each datum weighted by its weight) weighs the data at each
// configuration, by position (see position.h), whose levels the fit can
// tell apart: w, with one weight per datum, such that the fitted value
// there is the sum of w[i] * data[i].value. None elsewhere. The fitted
// value is linear in the data, so w is what the fit gives there of data
// that are 1 at datum i and 0 at every other.
std::array<std::optional<std::vector<double>>, 81> FitWeights(
    const std::vector<Datum>& data, const std::array<bool, 4>& model);

#endif  // DOE_SIM_ANALYSIS_ANOVA_H_
