// The analysis of results: each experiment's runs, mean, standard
// deviation and signal-to-noise ratio; the response tables, which average
// those over the experiments at each level of each factor; and the
// two-step reading of robust design that they give. doe-sim-analyze, the
// answer key and the web page all call these, so that they say the same.
//
// Runs are taken one at a time and only running sums are kept, a few per
// experiment; the response tables come from sums per factor level, and
// cost the same however many runs and experiments there are.

#ifndef DOE_SIM_ANALYSIS_H_
#define DOE_SIM_ANALYSIS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

#include "problem.h"
#include "run.h"
#include "table.h"

// The signal-to-noise ratios, in dB, of an experiment's n runs y with
// mean m and sample standard deviation s (n - 1 in the denominator). Each
// is larger the better the experiment did.
enum class SignalToNoise {
  kNominal,   // nominal-the-best: 10 log10(m^2 / s^2)
  kVariance,  // nominal-the-best, variance only: -10 log10(s^2)
  kSmaller,   // smaller-the-better: -10 log10(sum of y^2 / n)
  kLarger,    // larger-the-better: -10 log10(sum of 1/y^2 / n)
};

// What every program and the web page say of a kind of S/N: one row per
// kind, in the order of SignalToNoise. A new kind is a new row here (and
// its formula in RunStatistics::Ratio).
struct SignalToNoiseKind {
  SignalToNoise kind;
  const char* argument;  // as doe-sim-analyze's --sn takes it: "nominal"
  const char* name;      // "nominal-the-best"
  const char* formula;   // "10 log10(mean^2 / s^2)"
  const char* missing;   // why an experiment may have none: "a run of 0"
  // As the web page's menu offers it, typeset in UTF-8:
  // "nominal-the-best: 10 log10(mean² / s²)".
  const char* label;
};
extern const std::array<SignalToNoiseKind, 4> kSignalToNoiseKinds;

// Reads a kind as doe-sim-analyze's --sn takes it: "nominal", "variance",
// "smaller" or "larger". Stores it in kind and returns true; returns false,
// leaving kind as it was, for anything else.
bool ParseSignalToNoise(const std::string& name, SignalToNoise& kind);

// "nominal-the-best", "nominal-the-best (variance only)",
// "smaller-the-better", "larger-the-better".
const char* SignalToNoiseName(SignalToNoise kind);

// The formula, as "10 log10(mean^2 / s^2)".
const char* SignalToNoiseFormula(SignalToNoise kind);

// The largest magnitude a performance may have. Within it every sum the
// analysis keeps stays finite.
constexpr double kMaxPerformance = 1e100;

// The running statistics of a set of runs. Adding a run costs the same
// whatever came before; the variance is kept as Welford's running sum of
// squared deviations, which loses no accuracy to a large mean.
class RunStatistics {
 public:
  // Adds a run of performance y, a finite number of magnitude at most
  // kMaxPerformance.
  void Add(double y);

  std::uint64_t Runs() const { return runs_; }
  // The mean; 0 without runs.
  double Mean() const { return mean_; }
  // The sample standard deviation (n - 1 in the denominator); none for
  // fewer than two runs.
  std::optional<double> StandardDeviation() const;
  // The signal-to-noise ratio of kind, in dB; none where it is undefined
  // or beyond a double: fewer than two runs, or no spread, for kNominal
  // and kVariance; a mean of 0 for kNominal; every run 0 for kSmaller; a
  // run of 0 for kLarger; none without runs. Never infinite or NaN.
  std::optional<double> Ratio(SignalToNoise kind) const;

 private:
  std::uint64_t runs_ = 0;
  double mean_ = 0;
  double squared_deviations_ = 0;
  double sum_of_squares_ = 0;
  double sum_of_inverse_squares_ = 0;
  bool zero_ = false;  // a run of 0
};

// One experiment: consecutive runs with the same experiment number, all
// at one configuration.
struct Experiment {
  std::uint64_t number = 0;
  // The index, 0 to 2, of each factor's level, A to D, in the order of
  // the factor table.
  std::array<std::uint8_t, 4> levels{};
  RunStatistics runs;
};

// The levels of an experiment, as values.
Configuration LevelsOf(const Experiment& experiment);

// A factor level's row of the response tables.
struct LevelResponse {
  double level = 0;               // the level's value
  std::uint64_t experiments = 0;  // the experiments at this level
  // The average of those experiments' means; none without experiments.
  std::optional<double> mean;
  // How many of them have a signal-to-noise ratio, and the average of
  // those ratios; none when no experiment at the level has one.
  std::uint64_t ratios = 0;
  std::optional<double> ratio;
};

// A factor's column of the response tables.
struct FactorResponse {
  char name = 'A';
  std::array<LevelResponse, 3> levels;
  // The largest level average minus the smallest, over the levels that
  // have one; none when fewer than two levels have one.
  std::optional<double> mean_delta;
  std::optional<double> ratio_delta;
  // 1 for the factor with the largest delta, 2 for the next, ...; factors
  // with equal deltas share a rank; 0 for a factor without a delta.
  int mean_rank = 0;
  int ratio_rank = 0;
  // The index of the level with the highest average ratio (the first of
  // equals, in table order); -1 when no level has one.
  int best_level = -1;
};

// A factor's S/N delta is small, for the two-step reading, when it is at
// most this share of the largest factor's S/N delta: the factor then
// changes the robustness little beside the factor that changes it most.
// A relative bound, since how large an S/N effect is depends on the
// process and on how many runs each experiment has. DescribeTables calls
// it "half".
constexpr double kSmallRatioShare = 0.5;

// The response tables of an analysis, and what they say.
struct ResponseTables {
  SignalToNoise kind = SignalToNoise::kNominal;
  std::uint64_t runs = 0;
  std::uint64_t experiments = 0;
  // How many experiments have a signal-to-noise ratio.
  std::uint64_t ratios = 0;
  // The fewest and most runs an experiment has; 0 without experiments.
  std::uint64_t fewest_runs = 0;
  std::uint64_t most_runs = 0;
  std::array<FactorResponse, 4> factors;
  // Whether each factor's levels come in equally many experiments (a
  // level in none counts: a factor run at one or two levels only is not
  // balanced).
  std::array<bool, 4> factor_balanced{};
  // Whether every pair of levels of the two factors come together in
  // equally many experiments, for the pairs AB, AC, AD, BC, BD, CD.
  std::array<bool, 6> pair_balanced{};
  // The two-step reading, for kNominal and kVariance only: the
  // adjustment factor is, among the factors whose ratio delta is small
  // (see kSmallRatioShare), the one whose mean delta is largest and not 0
  // (the first of equals). Its index, or -1 for none (and always for
  // kSmaller and kLarger, which have no second step).
  int adjustment = -1;
  // The factor with the largest ratio delta (the first of equals); -1
  // when no factor has one.
  int largest_ratio = -1;

  // Whether each factor's levels, each pair of factors' levels, and the
  // runs per experiment come equally often: what makes a response table
  // show each factor's effect alone.
  bool Balanced() const;
};

// The pairs of factors, in ResponseTables::pair_balanced's order.
extern const std::array<std::array<int, 2>, 6> kFactorPairs;

// The runs of a results table, by experiment, with running sums for the
// response tables. Feed it runs in the order of the table; ask it for
// the experiments and the response tables at any time.
class Analysis {
 public:
  // Adds a run of experiment (any number; consecutive runs with one
  // number are one experiment) at configuration with performance.
  // Returns true. Returns false, leaving the analysis as it was and
  // storing in problem why, when a level is not one of its factor's, the
  // performance is not finite or beyond kMaxPerformance, the experiment
  // is the current one with another configuration, or the experiment came
  // before, with other experiments since. Costs the same for every run,
  // apart from the growth of the experiments held.
  bool AddRun(std::uint64_t experiment, const Configuration& configuration,
              double performance, std::string& problem);

  // The experiments in the order their first runs came.
  const std::deque<Experiment>& Experiments() const { return experiments_; }
  std::uint64_t Runs() const { return runs_; }

  // The response tables and the two-step reading for S/N kind. Costs the
  // same however many runs and experiments there are.
  ResponseTables Tables(SignalToNoise kind) const;

 private:
  // Sums over the experiments before the last one, which are final.
  struct LevelSums {
    std::uint64_t experiments = 0;
    double means = 0;
    std::array<std::uint64_t, 4> ratios{};  // by kind
    std::array<double, 4> ratio_sums{};
  };

  // Adds the last experiment to the sums, as it is final.
  void Close();
  // Whether an experiment numbered number came before.
  bool Seen(std::uint64_t number) const;

  std::deque<Experiment> experiments_;
  std::uint64_t runs_ = 0;
  std::array<std::array<LevelSums, 3>, 4> closed_{};
  std::array<std::array<std::uint64_t, 9>, 6> closed_pairs_{};
  std::uint64_t closed_fewest_runs_ = 0;
  std::uint64_t closed_most_runs_ = 0;
  // While experiments come in increasing order of their numbers, they are
  // found by binary search; after the first that does not, by this set of
  // every number.
  bool in_order_ = true;
  std::unordered_set<std::uint64_t> numbers_;
};

// Reads a results table (the header experiment,replicate,A,B,C,D,performance,
// names in any case, then a row per run, separated and with numbers as
// TableReader and ParseNumber take them) from in, and adds its runs to
// analysis in order. The experiment and replicate are whole numbers of at
// least 1 (the replicate is otherwise not used: an experiment's runs are
// its rows). Stops at the first problem: a header or row that is not as
// above, a run that AddRun refuses, a table TableReader cannot read, an
// empty table or one without runs; the runs before it are in analysis.
// Returns the problem with its line (0 for the table as a whole), or a
// message "" when the table was read. Stores the table's separator in
// separator ('\0' for an empty table). Holds one row at a time.
Problem ReadResults(ByteSource& in, Analysis& analysis, char& separator);

// Text for people, each line ending with a line end; numbers as doe-sim
// prints performances (six significant digits), a missing one as "-".

// "27 runs in 9 experiments, 3 runs each\nS/N: nominal-the-best, ...\n"
std::string DescribeRuns(const ResponseTables& tables);
// The header of the experiments table, and its row for experiment.
std::string ExperimentsHeading();
std::string ExperimentLine(const Experiment& experiment, SignalToNoise kind);
// The response tables of the means and of the S/N, what they leave out
// or mix, and the two-step reading.
std::string DescribeTables(const ResponseTables& tables);
// What the response tables leave out or mix, and the two-step reading, as
// DescribeTables says them but not wrapped: paragraphs of lines, each
// line ending with a line end. Empty when there is nothing to say.
std::string DescribeReading(const ResponseTables& tables);

// CSV with separator ',' (numbers with a decimal point), ';' (decimal
// commas) or '\t', each row ending with a line end; a missing number is
// an empty field.

// experiment,A,B,C,D,runs,mean,sd,sn and an experiment's row.
std::string ExperimentsCsvHeader(char separator);
std::string ExperimentCsvRow(const Experiment& experiment, SignalToNoise kind,
                             char separator);
// factor,level,mean,sn, the header of the effects table.
std::string EffectsCsvHeader(char separator);
// That header and the twelve rows of the response tables, A to
// D, each factor's levels in the order of the factor table.
std::string EffectsCsv(const ResponseTables& tables, char separator);

#endif  // DOE_SIM_ANALYSIS_H_
