// The runs of a results table taken in: each experiment's runs, mean,
// standard deviation and signal-to-noise ratio; and the response tables,
// which average those over the experiments at each level of each factor,
// with the analyses of variance of the means and of the S/N (anova.h).
// The prediction (prediction.h), the reading (reading.h) and the reports
// for people and for spreadsheets (report.h) are made from these tables.
// doe-sim-analyze, the answer key and the web page all call these, so that
// they say the same.
//
// An experiment is a configuration: all the runs at one configuration are
// one experiment, whatever their experiment numbers and order. Runs are
// taken one at a time and only running sums are kept, a few per
// configuration, so there are at most 81 experiments, and everything costs
// the same however many runs there are.

#ifndef DOE_SIM_ANALYSIS_RUNS_H_
#define DOE_SIM_ANALYSIS_RUNS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/anova.h"
#include "files/problem.h"
#include "files/table.h"
#include "run.h"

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
  // Whether the two-step reading has a step 2, an adjustment factor that
  // brings the mean onto its target: for the kinds of a nominal target.
  bool step_two;
};
extern const std::array<SignalToNoiseKind, 4> kSignalToNoiseKinds;

// The S/N every program and the web page analyse with unless told
// otherwise: the variance only, -10 log10(s^2). The two-step reading sets
// the factors for the S/N, then moves the mean with a factor that leaves
// the S/N alone. Which S/N that is depends on how the adjustment factor
// moves the mean: 10 log10(m^2 / s^2) is the one for a factor that scales
// the output, mean and spread together; for one that shifts it, the
// spread unchanged, it is -10 log10(s^2). This process's B, C and D shift
// its mean; and its mean grows as A^2 while its spread grows as A, so
// that m^2 / s^2 is largest at A = 40, the largest spread, where -10
// log10(s^2) picks A = 20, the smallest.
constexpr SignalToNoise kDefaultSignalToNoise = SignalToNoise::kVariance;

// Reads a kind as doe-sim-analyze's --sn takes it: "nominal", "variance",
// "smaller" or "larger". Stores it in kind and returns true; returns false,
// leaving kind as it was, for anything else.
bool ParseSignalToNoise(const std::string& name, SignalToNoise& kind);

// "nominal-the-best", "nominal-the-best (variance only)",
// "smaller-the-better", "larger-the-better".
const char* SignalToNoiseName(SignalToNoise kind);

// The formula, as "10 log10(mean^2 / s^2)".
const char* SignalToNoiseFormula(SignalToNoise kind);

// Whether the two-step reading of kind has a step 2 (see
// SignalToNoiseKind).
bool HasStepTwo(SignalToNoise kind);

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
  // How far Ratio(kind) of this many runs strays from the process's own
  // by chance, as the variance, in dB^2, of an S/N of runs of normal
  // noise, with this mean and spread standing for the process's: for the
  // log of s^2, (10 / ln 10)^2 trigamma((n - 1) / 2) (1.64 times that for
  // three runs, whatever the process); for the log of the mean's square or
  // of the mean of the squares, the delta method's. Taken at runs runs
  // where runs is given, else at Runs(). None where there is no ratio or
  // fewer than two runs.
  std::optional<double> RatioNoise(SignalToNoise kind,
                                   std::uint64_t runs = 0) const;
  // The sum of the squared deviations of the runs from their mean.
  double SquaredDeviations() const { return squared_deviations_; }

 private:
  std::uint64_t runs_ = 0;
  double mean_ = 0;
  double squared_deviations_ = 0;
  double sum_of_squares_ = 0;
  double sum_of_inverse_squares_ = 0;
  bool zero_ = false;  // a run of 0
};

// One experiment: every run at one configuration.
struct Experiment {
  // The experiment number of its first run.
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
  // The sum over those experiments of 1 / their runs: how sure the
  // average of their means is (see LevelStandardError).
  double inverse_runs = 0;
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

// Why an experiment may have no ratio of kind: "a run of 0".
const char* MissingRatioReason(SignalToNoise kind);

// The margin, in dB, within which an effect on the S/N, or on the mean as
// 20 log10 of it, is negligible, by default: 1 dB, a change of 12% in the
// ratio of the mean to the spread, or of 12% in the mean, within which a
// process counts as the same for most purposes, and below what an
// experiment of a few runs can see in one S/N (about 5.6 dB of noise for
// three runs).
constexpr double kNegligible = 1;

// Reads a target mean, as doe-sim-analyze's --target and the web page's
// Target mean take it: a number as ParseNumber reads it (with a decimal
// comma for the point as well where decimal_comma), finite and of at most
// kMaxPerformance's magnitude. None for anything else.
std::optional<double> ParseTarget(const std::string& text, bool decimal_comma);

// What a target must be: "a number from -1e+100 to 1e+100".
std::string TargetRule();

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
  // The experiments with fewer runs than most_runs: the number and runs
  // of each, in the order of the experiments.
  std::vector<std::array<std::uint64_t, 2>> short_experiments;
  std::array<FactorResponse, 4> factors;
  // Whether each factor's levels come in equally many experiments (a
  // level in none counts: a factor run at one or two levels only is not
  // balanced).
  std::array<bool, 4> factor_balanced{};
  // Whether every pair of levels of the two factors come together in
  // equally many experiments, for the pairs AB, AC, AD, BC, BD, CD.
  std::array<bool, 6> pair_balanced{};
  // The analyses of variance of the means (each run a datum) and of the
  // S/N (each experiment's a datum).
  AnovaTable mean_anova;
  AnovaTable ratio_anova;
  // The margin, in dB, within which the reading calls an effect small
  // (see reading.h): kNegligible unless a host says otherwise.
  double negligible = kNegligible;
  // The mean the process should have, for the step 2 of a nominal target
  // (see reading.h); none unless a host gives one.
  std::optional<double> target;
  // The configuration of the first run.
  Configuration first{};
  // Every experiment, as Analysis::Experiments has them: what the
  // prediction of the mean weighs (see Predict).
  std::vector<Experiment> experiment_runs;

  // Whether each factor's levels, each pair of factors' levels, and the
  // runs per experiment come equally often: what makes a response table
  // show each factor's effect alone.
  bool Balanced() const;
};

// The pairs of factors, in ResponseTables::pair_balanced's order.
extern const std::array<std::array<int, 2>, 6> kFactorPairs;

// The runs of a results table, by configuration, with running sums for
// the response tables. Feed it runs in any order; ask it for the
// experiments and the response tables at any time.
class Analysis {
 public:
  Analysis() {
    experiment_at_.fill(-1);
    confirmation_at_.fill(-1);
  }

  // Adds a run of experiment (any number; the first run at a
  // configuration gives its experiment's number) at configuration with
  // performance. Returns true. Returns false, leaving the analysis as it
  // was and storing in problem why, when a level is not one of its
  // factor's, the performance is not finite or beyond kMaxPerformance, or
  // the run before had the same experiment number with another
  // configuration. Costs the same for every run.
  bool AddRun(std::uint64_t experiment, const Configuration& configuration,
              double performance, std::string& problem);

  // Adds a confirmation run: one made to try a prediction, kept out of
  // the experiments and the tables, among the confirmations. As AddRun
  // otherwise.
  bool AddConfirmationRun(std::uint64_t experiment,
                          const Configuration& configuration,
                          double performance, std::string& problem);

  // Makes the runs added from now on at configurations outside design
  // (a design's rows) confirmation runs, and those at its rows runs of
  // the experiments.
  void KeepToDesign(const std::vector<Configuration>& design);

  // The experiments, at most 81, in the order their first runs came.
  const std::vector<Experiment>& Experiments() const { return experiments_; }
  std::uint64_t Runs() const { return runs_; }
  // The confirmations: the confirmation runs by configuration, each with
  // the number of its first run, in the order their first runs came.
  const std::vector<Experiment>& Confirmations() const {
    return confirmations_;
  }

  // The response tables, the analyses of variance and the two-step
  // reading for S/N kind. Costs the same however many runs there are.
  ResponseTables Tables(SignalToNoise kind) const;

 private:
  // Adds a run to the experiments or (confirmation) the confirmations.
  bool Add(std::uint64_t experiment, const Configuration& configuration,
           double performance, bool confirmation, std::string& problem);

  std::vector<Experiment> experiments_;
  std::vector<Experiment> confirmations_;
  // Each configuration's experiment, and confirmation, by position, or -1.
  std::array<int, 81> experiment_at_;
  std::array<int, 81> confirmation_at_;
  // The positions of a design's rows, once KeepToDesign has been told
  // them.
  std::optional<std::array<bool, 81>> design_;
  bool started_ = false;
  std::uint64_t runs_ = 0;
  std::uint64_t last_number_ = 0;
  int last_position_ = 0;
};

// Reads a results table (the header experiment,replicate,A,B,C,D,performance,
// names in any case, then a row per run, separated and with numbers as
// TableReader and ParseNumber take them) from in, and adds its runs to
// analysis in order. The experiment and replicate are whole numbers of at
// least 1 (the replicate is otherwise not used: an experiment's runs are
// the rows at its configuration). Stops at the first problem: a header or row that is not as
// above, a run that AddRun refuses, a table TableReader cannot read, an
// empty table or one without runs; the runs before it are in analysis.
// Returns the problem with its line (0 for the table as a whole), or a
// message "" when the table was read. Stores the table's separator in
// separator ('\0' for an empty table). Holds one row at a time.
Problem ReadResults(ByteSource& in, Analysis& analysis, char& separator);

// Reads a results table as ReadResults does, every run of it a
// confirmation run (see Analysis::AddConfirmationRun), whatever design
// analysis keeps to: runs made apart to try a prediction, so that one at
// a row of the design is still a confirmation.
Problem ReadConfirmations(ByteSource& in, Analysis& analysis,
                          char& separator);

// The index, 0 to 2, of the highest of a factor's level averages (the
// first of equals); -1 where no level has one: how step 1 picks a level
// (FactorResponse::best_level).
int HighestLevel(const std::array<std::optional<double>, 3>& averages);

// The levels of step 1 of the two-step reading: each factor's level of
// highest S/N (its first level where it has none).
Configuration StepOneLevels(const ResponseTables& tables);

#endif  // DOE_SIM_ANALYSIS_RUNS_H_
