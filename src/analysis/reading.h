// What the response tables and the analyses of variance let a student
// claim: the two-step reading of robust design, and what the tables leave
// out or mix.

#ifndef DOE_SIM_ANALYSIS_READING_H_
#define DOE_SIM_ANALYSIS_READING_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/runs.h"
#include "run.h"

// What the reading makes of a factor. A factor's effect is real where its
// analysis of variance gives p below kSignificance, not pooled; small
// where its 95% bound, the largest of |a difference between two of its
// level averages| plus 1.645 of its standard errors (a one-sided 95%
// test for each pair: all must pass), is below the margin
// (ResponseTables::negligible): on the S/N in dB, each level average's
// standard error from the known noise of an S/N of its experiments' runs
// (RunStatistics::RatioNoise); on the mean as 20 log10 of it, the margin
// taken as that share of the experiments' average mean, each standard
// error from the analysis of variance of the means (LevelStandardError).
// An effect neither real nor small is not shown either way: absence of
// evidence is not evidence of absence.
// Small comes first: an effect real but small is small.
enum class Role {
  kRobustness,  // its effect on the S/N is real, not small: set for the S/N
  kAdjustment,  // small on the S/N, real on the mean (kinds with a step 2)
  kNegligible,  // small on the S/N, and on the mean (kinds with a step 2)
  kUndecided,   // not shown either way
};

// "robustness", "adjustment", "negligible", "undecided".
const char* RoleName(Role role);

struct FactorReading {
  Role role = Role::kUndecided;
  bool ratio_real = false;
  bool mean_real = false;
  // The 95% bounds on the effect's size, and whether each is below the
  // margin; none where there is nothing to bound it by.
  std::optional<double> ratio_bound;
  std::optional<double> mean_bound;
  bool ratio_small = false;
  bool mean_small = false;
  // Where the effect on the S/N is neither real nor small: the runs each
  // experiment would need for its bound to fall below the margin, were the
  // level averages as they are; none where no number of runs would.
  std::optional<std::uint64_t> runs_to_tell;
};

struct Reading {
  std::array<FactorReading, 4> factors;
  // The adjustment factor: of the factors of role kAdjustment, the one of
  // smallest p on the mean (the first of equals); -1 for none.
  int adjustment = -1;
  // With a target (ResponseTables::target): the mean predicted with each
  // factor at each of its levels, the others at the levels of step 1
  // (MeansAcross); and the level of the adjustment factor whose mean there
  // is nearest the target (the first of equals), -1 for none.
  std::optional<std::array<std::array<std::optional<double>, 3>, 4>> means;
  int adjustment_level = -1;
};

Reading ReadFactors(const ResponseTables& tables);

// What the response tables leave out or mix (the experiments without an
// S/N, and how the design is not balanced), as lines each ending with a
// line end, not wrapped; empty when there is nothing to say.
std::string ReadingNotes(const ResponseTables& tables);

// The two-step reading with its confidence: the levels of highest S/N and
// whether each factor's effect on the S/N stands out of the noise, then
// the adjustment factor; with a target (for the kinds with a step 2), how
// far each factor's levels move the mean predicted at the levels of step
// 1, and which factor, if any, can bring it onto the target; as lines, not
// wrapped; empty without an S/N.
std::string TwoStepReading(const ResponseTables& tables);

// What the response tables leave out or mix, and the two-step reading, as
// DescribeTables says them but not wrapped: paragraphs of lines, each
// line ending with a line end. Empty when there is nothing to say.
std::string DescribeReading(const ResponseTables& tables);

#endif  // DOE_SIM_ANALYSIS_READING_H_
