#include "analysis/anova.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "factors.h"
#include "files/results.h"
#include "position.h"
#include "run.h"

// A ratio as reported: none unless finite, and 0 rather than -0.
std::optional<double> Reported(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value + 0.0;
}

namespace {

// Boost.Math reports bad arguments by its return value, never by an
// exception: the arguments below are checked before they are passed.
namespace policies = boost::math::policies;
using Policy = policies::policy<policies::domain_error<policies::ignore_error>,
                                policies::overflow_error<policies::ignore_error>,
                                policies::evaluation_error<policies::ignore_error>,
                                policies::pole_error<policies::ignore_error>>;
// So do the calls Boost makes inside with its default policy, which the
// block sets (src/analysis/CMakeLists.txt): none throws, none formats a
// message.
using Default = policies::policy<>;
static_assert(Default::domain_error_type::value == policies::ignore_error &&
                  Default::pole_error_type::value == policies::ignore_error &&
                  Default::overflow_error_type::value == policies::ignore_error &&
                  Default::evaluation_error_type::value == policies::ignore_error &&
                  Default::rounding_error_type::value == policies::ignore_error,
              "Boost.Math's default policy must report errors by the value returned");
using FisherF = boost::math::fisher_f_distribution<double, Policy>;
using StudentT = boost::math::students_t_distribution<double, Policy>;

}  // namespace

// The chance of an F of at least f with df1 and df2 degrees of freedom.
std::optional<double> UpperTail(double f, std::uint64_t df1, std::uint64_t df2) {
  if (df1 == 0 || df2 == 0 || !std::isfinite(f) || f < 0) return std::nullopt;
  const FisherF fisher(static_cast<double>(df1), static_cast<double>(df2));
  return Reported(boost::math::cdf(boost::math::complement(fisher, f)));
}

// The F that 5% of F(1, df) exceed: the square of the t that 2.5% of
// Student's t with df exceed.
double UpperFivePercent(std::uint64_t df) {
  const StudentT t(static_cast<double>(df));
  const double quantile = boost::math::quantile(boost::math::complement(t, 0.025));
  return quantile * quantile;
}

namespace {

// A least-squares fit of the main effects of some factors.
struct Fit {
  double rss = 0;  // the residual sum of squares, weighted
  int rank = 0;
  // The fitted value at each configuration whose levels were all run, by
  // position; none anywhere when the fit cannot tell the levels apart.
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
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t k = 0; k < vectors_.size(); ++k) {
        const std::vector<double>& q = vectors_[k];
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
    const double before = SumOfSquares(v);
    std::vector<double> coefficients(vectors_.size() + 1, 0);
    Project(v, coefficients);
    const double after = SumOfSquares(v);
    if (!(after > 1e-18 * before)) return false;
    const double norm = std::sqrt(after);
    std::transform(v.begin(), v.end(), v.begin(),
                   [norm](double x) { return x / norm; });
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
    for (std::size_t j = m; j-- > 0;) {
      double sum = z[j];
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
// whose levels were all run, from the coefficients b of columns (a
// factor's level without a column is its baseline, of effect 0). A level
// never run has none, even of a factor left out of the model or run at
// one level only: nothing was seen there.
std::array<std::optional<double>, 81> FittedValues(
    const std::vector<Column>& columns, const std::vector<double>& b,
    const std::array<std::array<bool, 3>, 4>& run, double center,
    double scale) {
  std::array<std::array<double, 3>, 4> effect{};
  for (std::size_t j = 1; j < columns.size(); ++j) {
    effect[columns[j].factor][columns[j].level] = b[j];
  }
  std::array<std::optional<double>, 81> fitted;
  for (int position = 0; position < 81; ++position) {
    const Configuration configuration = ConfigurationAt(position);
    double value = b[0];
    bool known = true;
    for (int f = 0; f < 4; ++f) {
      const int level = LevelIndex(configuration[f], FactorLevels(f));
      known = known && run[f][level];
      value += effect[f][level];
    }
    if (known) fitted[position] = center + scale * value;
  }
  return fitted;
}

// Which levels of each factor data have.
std::array<std::array<bool, 3>, 4> LevelsRun(const std::vector<Datum>& data) {
  std::array<std::array<bool, 3>, 4> run{};
  for (const Datum& datum : data) {
    if (!(datum.weight > 0)) continue;
    for (int f = 0; f < 4; ++f) run[f][datum.levels[f]] = true;
  }
  return run;
}

// The columns of a fit of the factors of model to data that have the
// levels run: the constant, then for each factor a column for each level
// run but the first of them.
std::vector<Column> Columns(const std::array<bool, 4>& model,
                            const std::array<std::array<bool, 3>, 4>& run) {
  std::vector<Column> columns = {{-1, 0}};
  for (int f = 0; f < 4; ++f) {
    if (!model[f]) continue;
    bool baseline = true;
    for (int level = 0; level < 3; ++level) {
      if (!run[f][level]) continue;
      if (!baseline) columns.push_back({f, level});
      baseline = false;
    }
  }
  return columns;
}

// Fits data (at most 81) by weighted least squares to a constant and the
// main effects of the factors in model: a column for each level of a
// factor that has data but the first such (its baseline), so that the
// model is the same whichever levels were run; a column that depends on
// those before it is left out.
Fit FitFactors(const std::vector<Datum>& data, const std::array<bool, 4>& model) {
  const std::size_t n = data.size();
  // The values centred on their weighted mean and scaled to at most 1,
  // so that their squares stay within a double.
  double center = 0;
  double weights = 0;
  double scale = 0;
  for (const Datum& datum : data) {
    weights += datum.weight;
    center += datum.weight * (datum.value - center) / weights;
  }
  for (const Datum& datum : data) {
    scale = std::max(scale, std::fabs(datum.value - center));
  }
  if (scale == 0) scale = 1;

  const std::array<std::array<bool, 3>, 4> run = LevelsRun(data);
  Basis basis;
  std::vector<Column> kept;
  bool dependent = false;
  for (const Column& column : Columns(model, run)) {
    std::vector<double> v(n);
    std::transform(data.begin(), data.end(), v.begin(), [&column](const Datum& d) {
      const bool in = column.factor < 0 || d.levels[column.factor] == column.level;
      return in ? std::sqrt(d.weight) : 0.0;
    });
    if (basis.Add(v)) {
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
  if (!dependent) {
    fit.fitted = FittedValues(kept, basis.Solve(z), run, center, scale);
  }
  return fit;
}

// The rows of the factors of model in table: each one's df and SS, what
// leaving it alone out of the fit of model (fit) adds to the error.
void FactorRows(const std::vector<Datum>& data, const std::array<bool, 4>& model,
                const Fit& fit, AnovaTable& table) {
  for (int f = 0; f < 4; ++f) {
    if (!model[f]) continue;
    std::array<bool, 4> without = model;
    without[f] = false;
    const Fit dropped = FitFactors(data, without);
    AnovaRow& row = table.factors[f];
    row = AnovaRow();
    row.df = static_cast<std::uint64_t>(fit.rank - dropped.rank);
    row.ss = row.df == 0 ? 0 : std::max(0.0, dropped.rss - fit.rss);
    if (row.df > 0) row.ms = row.ss / static_cast<double>(row.df);
  }
}

// The factor of model to pool next into an error of error_df and
// error_ss, and why; -1 for none: the smallest SS while the error has
// fewer than half the total df, then the smallest MS below the error's
// (an MS equal to it is not).
int NextToPool(const AnovaTable& table, const std::array<bool, 4>& model,
               std::uint64_t error_df, double error_ss, Pooled& why) {
  int pool = -1;
  if (2 * error_df < table.total.df) {
    why = Pooled::kFewErrorDf;
    for (int f = 0; f < 4; ++f) {
      const AnovaRow& row = table.factors[f];
      if (model[f] && row.df > 0 && (pool < 0 || row.ss < table.factors[pool].ss)) {
        pool = f;
      }
    }
    return pool;
  }
  if (error_df == 0) return -1;
  why = Pooled::kBelowError;
  // An MS within 1e-9 of the error's is the error's but for rounding, and
  // not below it: a factor whose MS equals the error's is kept, whichever
  // way the last digits of the two fall.
  const double error_ms = error_ss / static_cast<double>(error_df);
  const double below = error_ms - 1e-9 * error_ms;
  for (int f = 0; f < 4; ++f) {
    const std::optional<double>& ms = table.factors[f].ms;
    if (model[f] && ms && *ms < below &&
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
    if (!row.ms || !error_ms || !(*error_ms > 0)) continue;
    row.f = Reported(*row.ms / *error_ms);
    if (row.f) row.p = UpperTail(*row.f, row.df, error_df);
  }
  if (table.total.ss > 0) {
    const auto percent = [&table](AnovaRow& row) {
      row.contribution = Reported(100 * (row.ss / table.total.ss));
    };
    for (AnovaRow& row : table.factors) percent(row);
    percent(table.error);
    percent(table.total);
  }
  table.fitted = fit.fitted;
  table.effective_replications =
      static_cast<double>(table.data) / static_cast<double>(1 + kept_df);
  table.predictable = error_ms.has_value();
}

}  // namespace

// The analysis of variance of data, n in all (the sum of their weights),
// whose runs spread by within about their configurations' figures.
AnovaTable Anova(const std::vector<Datum>& data, double within,
                 std::uint64_t n) {
  AnovaTable table;
  table.data = n;
  if (n < 2) return table;
  table.done = true;
  table.total.df = n - 1;
  table.total.ss = within + FitFactors(data, {}).rss;
  std::array<bool, 4> model = {true, true, true, true};
  Fit fit = FitFactors(data, model);
  const std::uint64_t before = n - static_cast<std::uint64_t>(fit.rank);
  table.pure_df = n - data.size();
  table.lack_of_fit_df = before - table.pure_df;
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

bool AnovaTable::Significant(int factor) const {
  const AnovaRow& row = factors[factor];
  return done && pooled[factor] == Pooled::kNo && row.p &&
         *row.p < kSignificance;
}

double UpperTwoAndAHalfPercentT(double df) { return UpperT(df, 0.025); }

double UpperT(double df, double tail) {
  const StudentT t(df);
  return boost::math::quantile(boost::math::complement(t, tail));
}

std::array<std::optional<std::vector<double>>, 81> FitWeights(
    const std::vector<Datum>& data, const std::array<bool, 4>& model) {
  std::array<std::optional<std::vector<double>>, 81> weights;
  std::vector<Datum> unit = data;
  for (std::size_t i = 0; i < data.size(); ++i) {
    for (std::size_t k = 0; k < unit.size(); ++k) unit[k].value = k == i ? 1 : 0;
    const Fit fit = FitFactors(unit, model);
    for (std::size_t position = 0; position < weights.size(); ++position) {
      if (!fit.fitted[position]) continue;
      if (!weights[position]) weights[position].emplace(data.size(), 0.0);
      (*weights[position])[i] = *fit.fitted[position];
    }
  }
  return weights;
}

double LogChiSquareMean(double k) { return Digamma(k / 2) - std::log(k / 2); }

double Digamma(double x) {
  double shift = 0;
  for (; x < 10; x += 1) shift -= 1 / x;
  const double r = 1 / (x * x);
  return shift + std::log(x) - 0.5 / x -
         r * (1.0 / 12 - r * (1.0 / 120 - r * (1.0 / 252 - r / 240)));
}

double Trigamma(double x) {
  double shift = 0;
  for (; x < 10; x += 1) shift += 1 / (x * x);
  const double r = 1 / (x * x);
  return shift + 1 / x + r / 2 +
         r / x * (1.0 / 6 - r * (1.0 / 30 - r * (1.0 / 42 - r / 30)));
}

double InverseTrigamma(double y) {
  double low = std::log(1e-9);
  double high = std::log(1e15);
  while (high - low > 1e-12) {
    const double middle = (low + high) / 2;
    (Trigamma(std::exp(middle)) > y ? low : high) = middle;
  }
  return std::exp((low + high) / 2);
}
