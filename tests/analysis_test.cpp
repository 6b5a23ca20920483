#include "analysis/anova.h"
#include "analysis/prediction.h"
#include "analysis/reading.h"
#include "analysis/report.h"
#include "analysis/runs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "string_bytes.h"

#include "factors.h"
#include "files/results.h"
#include "position.h"
#include "run.h"

namespace {

const Configuration kL9[9] = {
    {20, -10, 16, 0}, {20, -5, 37, -3}, {20, 0, 95, -7},
    {30, -10, 37, -7}, {30, -5, 95, 0}, {30, 0, 16, -3},
    {40, -10, 95, -3}, {40, -5, 16, -7}, {40, 0, 37, 0}};
const SignalToNoise kKinds[] = {SignalToNoise::kNominal,
                                SignalToNoise::kVariance,
                                SignalToNoise::kSmaller, SignalToNoise::kLarger};

void Add(Analysis& analysis, std::uint64_t experiment,
         const Configuration& configuration, double performance) {
  std::string problem;
  ASSERT_TRUE(analysis.AddRun(experiment, configuration, performance, problem))
      << problem;
}

// The response tables worked out the long way, from every experiment as
// it stands: the average over the experiments at each level of their
// means and of the ratios they have.
void ExpectTablesOfExperiments(const Analysis& analysis, SignalToNoise kind,
                               const std::string& where) {
  const ResponseTables tables = analysis.Tables(kind);
  const double (*const levels[4])[3] = {&A, &B, &C, &D};
  for (int f = 0; f < 4; ++f) {
    for (int l = 0; l < 3; ++l) {
      std::vector<double> means;
      std::vector<double> ratios;
      for (const Experiment& e : analysis.Experiments()) {
        if (LevelsOf(e)[f] != (*levels[f])[l]) continue;
        means.push_back(e.runs.Mean());
        if (e.runs.Ratio(kind)) ratios.push_back(*e.runs.Ratio(kind));
      }
      const LevelResponse& got = tables.factors[f].levels[l];
      const std::string at = where + ", factor " + "ABCD"[f] + " level " +
                             std::to_string(l + 1);
      EXPECT_EQ(got.level, (*levels[f])[l]) << at;
      EXPECT_EQ(got.experiments, means.size()) << at;
      EXPECT_EQ(got.ratios, ratios.size()) << at;
      ASSERT_EQ(got.mean.has_value(), !means.empty()) << at;
      ASSERT_EQ(got.ratio.has_value(), !ratios.empty()) << at;
      double sum = 0;
      for (const double mean : means) sum += mean;
      if (got.mean) {
        EXPECT_NEAR(*got.mean, sum / means.size(), 1e-9 * std::fabs(sum))
            << at;
      }
      sum = 0;
      for (const double ratio : ratios) sum += ratio;
      if (got.ratio) {
        EXPECT_NEAR(*got.ratio, sum / ratios.size(), 1e-9 * std::fabs(sum) + 1e-12)
            << at;
      }
    }
  }
}

TEST(AnalysisTest, TablesFollowEveryRunOfTheLastExperiment) {
  // After every run, the tables kept as sums are those worked out from
  // the experiments as they stand: the last experiment's figures change
  // with each of its runs, and a closed one's no more.
  Analysis analysis;
  SeedNoiseWith(20261215);
  std::uint64_t number = 0;
  int run = 0;
  for (const Configuration& configuration : kL9) {
    ++number;
    for (int replicate = 1; replicate <= 1 + static_cast<int>(number % 4);
         ++replicate) {
      Add(analysis, number, configuration, ObserveRun(configuration));
      ++run;
      for (const SignalToNoise kind : kKinds) {
        ExpectTablesOfExperiments(analysis, kind,
                                  "after run " + std::to_string(run));
      }
    }
  }
  EXPECT_EQ(analysis.Runs(), static_cast<std::uint64_t>(run));
  EXPECT_EQ(analysis.Experiments().size(), 9U);
  const ResponseTables tables = analysis.Tables(SignalToNoise::kNominal);
  EXPECT_EQ(tables.fewest_runs, 1U);
  EXPECT_EQ(tables.most_runs, 4U);
  EXPECT_FALSE(tables.Balanced());
  EXPECT_TRUE(std::all_of(tables.factor_balanced.begin(),
                          tables.factor_balanced.end(), [](bool b) { return b; }));
}

TEST(AnalysisTest, RefusedRunsLeaveTheAnalysisAsItWas) {
  struct Case {
    const char* name;
    std::uint64_t experiment;
    Configuration configuration;
    double performance;
    const char* problem;
  };
  const Case cases[] = {
      {"not a level", 3, {20, -10, 17, 0}, 400,
       "\"17\" is not a level of factor C (16, 37, 95)"},
      {"not finite", 3, {20, -10, 16, 0}, HUGE_VAL,
       "the performance inf is beyond -1e+100 to 1e+100"},
      {"not a number", 3, {20, -10, 16, 0}, std::nan(""),
       "the performance nan is beyond -1e+100 to 1e+100"},
      {"too large", 3, {20, -10, 16, 0}, -1.5e100,
       "the performance -1.5e+100 is beyond -1e+100 to 1e+100"},
      {"another configuration", 2, {20, -10, 16, 0}, 400,
       "experiment 2 ran 20, -5, 37, -3 before; a new configuration starts a "
       "new experiment"},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    Add(analysis, 1, kL9[0], 400);
    Add(analysis, 2, kL9[1], 900);
    Add(analysis, 2, kL9[1], 910);
    const ResponseTables before = analysis.Tables(SignalToNoise::kVariance);
    std::string problem;
    EXPECT_FALSE(
        analysis.AddRun(c.experiment, c.configuration, c.performance, problem))
        << c.name;
    EXPECT_EQ(problem, c.problem) << c.name;
    EXPECT_EQ(analysis.Runs(), 3U) << c.name;
    EXPECT_EQ(analysis.Experiments().size(), 2U) << c.name;
    EXPECT_EQ(analysis.Experiments().back().runs.Runs(), 2U) << c.name;
    const ResponseTables after = analysis.Tables(SignalToNoise::kVariance);
    EXPECT_EQ(after.factors[1].levels[1].ratio, before.factors[1].levels[1].ratio)
        << c.name;
    EXPECT_EQ(after.factors[0].levels[0].mean, before.factors[0].levels[0].mean)
        << c.name;
  }
}

TEST(AnalysisTest, RunsAtOneConfigurationAreOneExperiment) {
  // Whatever their numbers and order, the runs at a configuration are one
  // experiment, which keeps the number it was first seen with.
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, int>> runs;  // number, kL9 row
    std::vector<std::uint64_t> numbers;  // the experiments'
    std::vector<std::uint64_t> counts;   // and their runs
  };
  const Case cases[] = {
      {"replicates as passes", {{1, 0}, {2, 1}, {3, 2}, {1, 0}, {2, 1}, {3, 2}},
       {1, 2, 3}, {2, 2, 2}},
      {"numbered in run order", {{1, 2}, {2, 0}, {3, 2}, {4, 2}, {5, 0}},
       {1, 2}, {3, 2}},
      {"numbers going down", {{9, 4}, {5, 1}, {2, 4}, {1, 1}}, {9, 5}, {2, 2}},
      {"one number for all, each run its own", {{7, 0}}, {7}, {1}},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    for (const auto& [number, row] : c.runs) Add(analysis, number, kL9[row], 400 + row);
    std::vector<std::uint64_t> numbers;
    std::vector<std::uint64_t> counts;
    for (const Experiment& e : analysis.Experiments()) {
      numbers.push_back(e.number);
      counts.push_back(e.runs.Runs());
    }
    EXPECT_EQ(numbers, c.numbers) << c.name;
    EXPECT_EQ(counts, c.counts) << c.name;
    EXPECT_EQ(analysis.Runs(), c.runs.size()) << c.name;
  }
}

TEST(AnalysisTest, AtMost81Experiments) {
  // Every configuration many times over: never more than 81 experiments.
  Analysis analysis;
  for (int pass = 0; pass < 5; ++pass) {
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        for (int c = 0; c < 3; ++c) {
          for (int d = 0; d < 3; ++d) {
            Add(analysis, 1 + static_cast<std::uint64_t>(pass * 81 + a * 27 + b * 9 + c * 3 + d),
                {A[a], B[b], C[c], D[d]}, 100 + pass + a);
          }
        }
      }
    }
  }
  EXPECT_EQ(analysis.Experiments().size(), 81U);
  EXPECT_EQ(analysis.Runs(), 405U);
  const ResponseTables tables = analysis.Tables(SignalToNoise::kNominal);
  EXPECT_TRUE(tables.Balanced());
  EXPECT_EQ(tables.mean_anova.pure_df, 405U - 81U);
  EXPECT_EQ(tables.mean_anova.lack_of_fit_df, 81U - 9U);
}

// The edge cases of the analyses of variance and the reading: a row per
// case, each fed the L9 with its performances, or runs of its own.
TEST(AnovaTest, EdgeCases) {
  struct Case {
    const char* name;
    SignalToNoise kind;
    std::vector<std::pair<int, std::vector<double>>> runs;  // kL9 row, runs
    std::string expected;  // a line the reading (DescribeTables) holds
  };
  // The L9 with one level of each of A, B, C and D moving the mean.
  std::vector<std::pair<int, std::vector<double>>> l9;
  for (int row = 0; row < 9; ++row) {
    l9.push_back({row, {100.0 + row, 101.0 + row, 99.5 + row}});
  }
  std::vector<std::pair<int, std::vector<double>>> huge = l9;
  for (auto& [row, ys] : huge) {
    for (double& y : ys) y *= 9e97;
  }
  std::vector<std::pair<int, std::vector<double>>> flat;
  for (int row = 0; row < 9; ++row) flat.push_back({row, {5, 6, 7}});
  const Case cases[] = {
      {"equal levels: the first is best", SignalToNoise::kNominal, flat,
       "1. Levels of highest S/N: A = 20, B = -10, C = 16, D = 0"},
      {"performances up to 1e100", SignalToNoise::kNominal, huge,
       "Two-step reading (an effect is real where p < 0.05, small where"},
      {"variance: a single run has no S/N", SignalToNoise::kVariance,
       {{0, {1}}, {1, {2}}}, "No experiment has an S/N (a single run, or no spread)."},
      {"smaller: every run 0", SignalToNoise::kSmaller,
       {{0, {0, 0}}, {1, {0}}}, "No experiment has an S/N (every run 0)."},
      {"larger: a run of 0", SignalToNoise::kLarger,
       {{0, {0, 1}}, {1, {2, 0}}}, "No experiment has an S/N (a run of 0)."},
      {"a factor at one level only", SignalToNoise::kNominal,
       {{0, {1, 2}}, {1, {3, 5}}, {2, {4, 7}}},
       "- A's effect on S/N cannot be told from the others' or from the noise\n"},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    std::uint64_t number = 0;
    for (const auto& [row, ys] : c.runs) {
      ++number;
      for (const double y : ys) Add(analysis, number, kL9[row], y);
    }
    const ResponseTables tables = analysis.Tables(c.kind);
    const std::string text = DescribeTables(tables) +
                             DescribePrediction(tables,
                                                Predict(tables, StepOneLevels(tables),
                                                        tables.first),
                                                false, false);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << "\n" << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << c.name << "\n" << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << c.name << "\n" << text;
    for (const AnovaTable* table : {&tables.mean_anova, &tables.ratio_anova}) {
      for (const AnovaRow& row : table->factors) {
        EXPECT_TRUE(std::isfinite(row.ss)) << c.name;
        if (row.p) {
          EXPECT_TRUE(*row.p >= 0 && *row.p <= 1) << c.name;
        }
      }
    }
  }
}

TEST(AnovaTest, FAndPDoNotDependOnTheScale) {
  // The same runs times 1, 1e-90 and 9e97 (up to 1e100): F and p alike.
  std::vector<ResponseTables> scaled;
  SeedNoiseWith(20261217);
  std::vector<double> ys;
  for (int i = 0; i < 27; ++i) ys.push_back(ObserveRun(kL9[i % 9]));
  for (const double scale : {1.0, 1e-90, 9e97}) {
    Analysis analysis;
    for (int i = 0; i < 27; ++i) Add(analysis, 1 + i % 9, kL9[i % 9], ys[i] * scale / 2000);
    scaled.push_back(analysis.Tables(SignalToNoise::kNominal));
  }
  for (std::size_t s = 1; s < scaled.size(); ++s) {
    for (int f = 0; f < 4; ++f) {
      for (const auto table : {&ResponseTables::mean_anova, &ResponseTables::ratio_anova}) {
        const AnovaRow& got = (scaled[s].*table).factors[f];
        const AnovaRow& first = (scaled[0].*table).factors[f];
        ASSERT_EQ(got.f.has_value(), first.f.has_value()) << s << f;
        if (!got.f) continue;
        EXPECT_NEAR(*got.f, *first.f, 1e-9 * *first.f) << s << f;
        EXPECT_NEAR(*got.p, *first.p, 1e-9 * *first.p) << s << f;
      }
    }
  }
}

TEST(AnovaTest, BalancedSumsOfSquaresAreTheLevelSums) {
  // On the L9, each factor's SS is 3 times the sum over its levels of the
  // squared departures of the level average from the grand average, and
  // the factors' SS add up to the total.
  Analysis analysis;
  SeedNoiseWith(20261216);
  for (int row = 0; row < 9; ++row) Add(analysis, 1 + row, kL9[row], ObserveRun(kL9[row]));
  const ResponseTables tables = analysis.Tables(SignalToNoise::kNominal);
  double grand = 0;
  for (const Experiment& e : analysis.Experiments()) grand += e.runs.Mean() / 9;
  double total = 0;
  for (int f = 0; f < 4; ++f) {
    double ss = 0;
    for (const LevelResponse& level : tables.factors[f].levels) {
      ss += 3 * (*level.mean - grand) * (*level.mean - grand);
    }
    total += ss;
    const AnovaRow& row = tables.mean_anova.factors[f];
    EXPECT_EQ(row.df, 2U) << f;
    EXPECT_NEAR(row.ss, ss, 1e-9 * ss) << f;
  }
  EXPECT_NEAR(tables.mean_anova.total.ss, total, 1e-9 * total);
  // With one run each, the error has 0 df until two factors are pooled.
  int pooled = 0;
  for (const Pooled p : tables.mean_anova.pooled) pooled += p == Pooled::kFewErrorDf;
  EXPECT_EQ(pooled, 2);
  EXPECT_GE(tables.mean_anova.error.df, 4U);
}

TEST(AnovaTest, LevelStandardErrors) {
  // The L9, each experiment's mean and S/N (variance only) the sum of its
  // levels' effects below: two runs at mean +/- s/sqrt(2), so that their
  // variance is s^2, but the first experiment's three runs at mean - s,
  // mean and mean + s, of the same variance.
  const double kMeanEffects[4][3] = {{0, 10, 20}, {0, 5, 10}, {0, 30, 60}, {0, 2, 4}};
  const double kRatioEffects[4][3] = {{0, 10, 20}, {0, 5, 10}, {0, 1, 2}, {0, 0.5, 1}};
  Analysis analysis;
  double squared_deviations = 0;
  for (int row = 0; row < 9; ++row) {
    double mean = 100;
    double ratio = 0;
    for (int f = 0; f < 4; ++f) {
      const double* levels = FactorLevels(f);
      const int l = static_cast<int>(std::find(levels, levels + 3, kL9[row][f]) - levels);
      mean += kMeanEffects[f][l];
      ratio += kRatioEffects[f][l];
    }
    const double variance = std::pow(10, -ratio / 10);
    const double s = std::sqrt(variance);
    if (row == 0) {
      for (const double y : {mean - s, mean, mean + s}) Add(analysis, 1, kL9[row], y);
      squared_deviations += 2 * variance;
    } else {
      Add(analysis, row + 1, kL9[row], mean - s / std::sqrt(2));
      Add(analysis, row + 1, kL9[row], mean + s / std::sqrt(2));
      squared_deviations += variance;
    }
  }
  const ResponseTables tables = analysis.Tables(SignalToNoise::kVariance);
  // The means fit the model, so their error is the spread of the runs at
  // each configuration: 19 runs, 9 configurations, 10 df. A = 20 has
  // experiments of 3, 2 and 2 runs; every other level 2, 2 and 2.
  const double mean_error = squared_deviations / 10;
  ASSERT_NEAR(*tables.mean_anova.error.ms, mean_error, 1e-9 * mean_error);
  // The S/N's error is C's and D's effects, pooled for want of df:
  // 3 * (1 + 0 + 1) + 3 * (0.25 + 0 + 0.25) = 7.5 over 4 df.
  const double ratio_error = 7.5 / 4;
  struct Case {
    bool ratio;
    int factor;
    int level;
    double expected;
  };
  const Case cases[] = {
      {false, 0, 0, std::sqrt(mean_error * (1.0 / 3 + 1.0 / 2 + 1.0 / 2)) / 3},
      {false, 0, 2, std::sqrt(mean_error * 3 / 2) / 3},
      {false, 3, 1, std::sqrt(mean_error * 3 / 2) / 3},
      {true, 0, 0, std::sqrt(ratio_error / 3)},
      {true, 2, 1, std::sqrt(ratio_error / 3)},
  };
  for (const Case& c : cases) {
    const std::optional<double> se = LevelStandardError(tables, c.ratio, c.factor, c.level);
    ASSERT_TRUE(se) << c.ratio << c.factor << c.level;
    EXPECT_NEAR(*se, c.expected, 1e-9 * c.expected) << c.ratio << c.factor << c.level;
  }

  // An S/N average of fewer experiments than the level has: the first
  // experiment, with a run of 0, has no larger-the-better S/N, so A = 20's
  // average is of 2.
  Analysis zero;
  for (int row = 0; row < 9; ++row) {
    Add(zero, row + 1, kL9[row], row == 0 ? 0 : 10.0 + row);
    Add(zero, row + 1, kL9[row], 12.0 + row * row);
  }
  const ResponseTables larger = zero.Tables(SignalToNoise::kLarger);
  ASSERT_TRUE(larger.ratio_anova.error.ms);
  const double ratio_ms = *larger.ratio_anova.error.ms;
  EXPECT_NEAR(*LevelStandardError(larger, true, 0, 0), std::sqrt(ratio_ms / 2), 1e-12);
  EXPECT_NEAR(*LevelStandardError(larger, true, 0, 1), std::sqrt(ratio_ms / 3), 1e-12);

  // None without an error to measure by: the S/N of runs of equal spread
  // are all alike; and none at a level not run.
  Analysis alike;
  for (int row = 0; row < 9; ++row) {
    Add(alike, row + 1, kL9[row], 10.0 * row);
    Add(alike, row + 1, kL9[row], 10.0 * row + 1);
  }
  const ResponseTables flat = alike.Tables(SignalToNoise::kVariance);
  EXPECT_FALSE(LevelStandardError(flat, true, 0, 0));
  EXPECT_TRUE(LevelStandardError(flat, false, 0, 0));
  Analysis one_level;
  for (int row = 0; row < 3; ++row) {
    Add(one_level, row + 1, kL9[row], 10.0 * row);
    Add(one_level, row + 1, kL9[row], 10.0 * row + 1);
  }
  const ResponseTables partial = one_level.Tables(SignalToNoise::kNominal);
  EXPECT_TRUE(LevelStandardError(partial, false, 0, 0));
  EXPECT_FALSE(LevelStandardError(partial, false, 0, 1));
}

TEST(AnovaTest, TheFitIsTheSameWhicheverLevelIsMissing) {
  // The full factorial with A at two of its levels, run twice, the same
  // performances whichever two (A's effect large, so that it is kept):
  // A's row, every other row and the fitted
  // values at the levels run are alike, and there is a fitted value at
  // every configuration whose levels were all run, none at A's third.
  SeedNoiseWith(20270101);
  std::vector<double> ys;
  for (int i = 0; i < 2 * 54; ++i) ys.push_back(ObserveRun(kL9[i % 9]) / (1 + i % 5));
  const int kRun[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  std::vector<ResponseTables> tables;
  for (const auto& levels : kRun) {
    Analysis analysis;
    int i = 0;
    for (int pass = 0; pass < 2; ++pass) {
      for (int a = 0; a < 2; ++a) {
        for (int rest = 0; rest < 27; ++rest) {
          const Configuration at = {A[levels[a]], B[rest / 9], C[rest / 3 % 3], D[rest % 3]};
          Add(analysis, 1 + static_cast<std::uint64_t>(a * 27 + rest), at,
              ys[i++] + 1000.0 * a);
        }
      }
    }
    tables.push_back(analysis.Tables(SignalToNoise::kNominal));
  }
  for (std::size_t t = 0; t < tables.size(); ++t) {
    for (const auto which : {&ResponseTables::mean_anova, &ResponseTables::ratio_anova}) {
      const AnovaTable& got = tables[t].*which;
      const AnovaTable& first = tables[0].*which;
      const std::string where = std::string("A at levels ") +
                                std::to_string(kRun[t][0] + 1) + " and " +
                                std::to_string(kRun[t][1] + 1) +
                                (which == &ResponseTables::mean_anova ? ", means" : ", S/N");
      EXPECT_EQ(got.factors[0].df, 1U) << where;
      EXPECT_EQ(got.pooled, first.pooled) << where;
      for (int r = 0; r < 5; ++r) {
        const AnovaRow& row = r < 4 ? got.factors[r] : got.error;
        const AnovaRow& expected = r < 4 ? first.factors[r] : first.error;
        EXPECT_EQ(row.df, expected.df) << where << ", row " << r;
        EXPECT_NEAR(row.ss, expected.ss, 1e-9 * got.total.ss) << where << ", row " << r;
        ASSERT_EQ(row.p.has_value(), expected.p.has_value()) << where << ", row " << r;
        if (row.p) {
          EXPECT_NEAR(*row.p, *expected.p, 1e-9) << where << ", row " << r;
        }
      }
      for (int position = 0; position < 81; ++position) {
        const Configuration at = ConfigurationAt(position);
        const int a = LevelIndex(at[0], A);
        const bool run = a == kRun[t][0] || a == kRun[t][1];
        ASSERT_EQ(got.fitted[position].has_value(), run) << where << ", position " << position;
        if (!run) continue;
        Configuration same = at;
        same[0] = A[a == kRun[t][0] ? kRun[0][0] : kRun[0][1]];
        const double expected = *first.fitted[PositionOf(same)];
        EXPECT_NEAR(*got.fitted[position], expected, 1e-9 * std::fabs(expected))
            << where << ", position " << position;
      }
    }
  }
}

TEST(AnovaTest, NoFittedValueAtALevelNeverRun) {
  // A fitted value, the prediction's, at none of the configurations with
  // a level that no datum of its analysis had, whether the factor was run
  // at one level, pooled, or run there only without an S/N; at the
  // others, one.
  struct Case {
    const char* name;
    std::vector<std::pair<Configuration, std::vector<double>>> runs;
    int factor;
    int level;  // the level never run, of factor
    bool mean_run;  // whether the means had it
  };
  std::vector<std::pair<Configuration, std::vector<double>>> one_level;
  std::vector<std::pair<Configuration, std::vector<double>>> pooled;
  std::vector<std::pair<Configuration, std::vector<double>>> no_ratio;
  for (int row = 0; row < 9; ++row) {
    Configuration at = kL9[row];
    const double y = 100 + 10 * row;
    at[0] = A[0];
    one_level.push_back({at, {y - 1, y + 2}});
  }
  // Every configuration, those at A = 40 of one run each.
  for (int position = 0; position < 81; ++position) {
    const double y = 100 + position + position * 7 % 5;
    const double s = 1 + position % 3;
    no_ratio.push_back({ConfigurationAt(position), position < 54
                                                       ? std::vector<double>{y - s, y + s}
                                                       : std::vector<double>{y}});
  }
  // D, run at 0 and -3 alike, has no effect: it is pooled.
  for (int i = 0; i < 54; ++i) {
    const double y = 1000 + 100 * (i / 2) + (i / 2 * 7 % 5);
    pooled.push_back({{A[i / 18], B[i / 6 % 3], C[i / 2 % 3], D[i % 2]},
                      {y - 1 - i / 2 % 3, y + 1 + i / 2 % 3}});
  }
  const Case cases[] = {
      {"A run at 20 only", one_level, 0, 1, false},
      {"D pooled, never run at -7", pooled, 3, 2, false},
      {"A = 40 run without an S/N", no_ratio, 0, 2, true},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    std::uint64_t number = 0;
    for (const auto& [at, ys] : c.runs) {
      ++number;
      for (const double y : ys) Add(analysis, number, at, y);
    }
    const ResponseTables tables = analysis.Tables(SignalToNoise::kNominal);
    if (c.factor == 3) {
      EXPECT_EQ(tables.mean_anova.pooled[3], Pooled::kBelowError) << c.name;
      EXPECT_EQ(tables.ratio_anova.pooled[3], Pooled::kBelowError) << c.name;
    }
    int run = 0;
    for (int position = 0; position < 81; ++position) {
      const Configuration at = ConfigurationAt(position);
      bool all_run = LevelIndex(at[c.factor], FactorLevels(c.factor)) != c.level;
      for (int f = 0; f < 4; ++f) {
        bool seen = false;
        for (const auto& [levels, ys] : c.runs) seen = seen || levels[f] == at[f];
        all_run = all_run && seen;
      }
      const bool mean_run = all_run || (c.mean_run && LevelIndex(at[c.factor],
                                                                 FactorLevels(c.factor)) == c.level);
      EXPECT_EQ(tables.mean_anova.fitted[position].has_value(), mean_run)
          << c.name << ", position " << position;
      EXPECT_EQ(tables.ratio_anova.fitted[position].has_value(), all_run)
          << c.name << ", position " << position;
      run += all_run ? 1 : 0;
    }
    EXPECT_GT(run, 0) << c.name;
  }
}

TEST(AnovaTest, ThePsBelow1eMinus300) {
  // Shown as "< 1e-300", down to the 0 of one below the smallest double;
  // 1e-300 and above as figures.
  const std::pair<double, const char*> cases[] = {
      {0, "< 1e-300"},          {4.9406564584124654e-324, "< 1e-300"},
      {1e-310, "< 1e-300"},     {9.99999e-301, "< 1e-300"},
      {1e-300, "1e-300"},       {2.5e-300, "2.5e-300"},
      {2.49061e-26, "2.49061e-26"}, {0.0671596, "0.0671596"}};
  for (const auto& [p, expected] : cases) {
    AnovaRow row;
    row.df = 2;
    row.ss = 1;
    row.ms = 0.5;
    row.f = 3;
    row.p = p;
    EXPECT_EQ(AnovaFigures(row)[4], expected) << p;
  }
  // The L9, five runs each, the means 1000 to 1400 with runs 1e-9 apart:
  // F near 1e22 and every factor's p 0. The table and its CSV say so; the
  // reading gives it as it gives any p below 0.0001.
  Analysis analysis;
  for (int row = 0; row < 9; ++row) {
    double mean = 1000;
    const double step[4] = {100, 20, 10, 5};
    for (int f = 0; f < 4; ++f) mean += step[f] * LevelIndex(kL9[row][f], FactorLevels(f));
    for (int r = -2; r <= 2; ++r) Add(analysis, 1 + row, kL9[row], mean + r * 1e-9);
  }
  const ResponseTables tables = analysis.Tables(SignalToNoise::kNominal);
  for (int f = 0; f < 4; ++f) {
    ASSERT_TRUE(tables.mean_anova.factors[f].p) << f;
    EXPECT_EQ(*tables.mean_anova.factors[f].p, 0) << f;
    EXPECT_EQ(AnovaFigures(tables.mean_anova.factors[f])[4], "< 1e-300") << f;
  }
  const std::string csv = AnovaCsv(tables, ';');
  EXPECT_NE(csv.find("\nmean;A;2;300000;150000;6,00013e+22;1e-300;95,0119\n"),
            std::string::npos) << csv;
  // With a margin wide enough to call every effect on the S/N small, the
  // adjustment factor's p on the mean is given.
  ResponseTables wide = tables;
  wide.negligible = 100;
  const std::string reading = TwoStepReading(wide);
  EXPECT_NE(reading.find("2. Adjustment factor: A, whose effect on the mean (200) is real "
                         "(p < 0.0001)"),
            std::string::npos) << reading;
  EXPECT_EQ(reading.find("1e-300"), std::string::npos) << reading;
}

TEST(AnovaTest, TheNotesGiveTheErrorAsItsRowDoes) {
  // Pure error, lack of fit and the factors pooled, each as its row
  // gives it, add up to the error's df, which the notes give first.
  SeedNoiseWith(20270102);
  struct Case {
    const char* name;
    std::vector<Configuration> configurations;
    int runs;
  };
  std::vector<Configuration> without_20;
  for (int position = 27; position < 81; ++position) {
    without_20.push_back(ConfigurationAt(position));
  }
  const std::vector<Configuration> l9(std::begin(kL9), std::end(kL9));
  const Case cases[] = {
      {"L9 once", l9, 1}, {"L9 x 3", l9, 3}, {"A at 30 and 40, twice", without_20, 2},
      {"one experiment", {kL9[0]}, 3}};
  for (const Case& c : cases) {
    Analysis analysis;
    std::uint64_t number = 0;
    for (const Configuration& at : c.configurations) {
      ++number;
      for (int r = 0; r < c.runs; ++r) Add(analysis, number, at, ObserveRun(at));
    }
    const ResponseTables tables = analysis.Tables(SignalToNoise::kNominal);
    for (const bool ratio : {false, true}) {
      const AnovaTable& table = ratio ? tables.ratio_anova : tables.mean_anova;
      const std::string where = std::string(c.name) + (ratio ? ", S/N" : ", means");
      if (!table.done) continue;
      std::uint64_t df = table.pure_df + table.lack_of_fit_df;
      for (int f = 0; f < 4; ++f) {
        if (table.pooled[f] != Pooled::kNo) df += table.factors[f].df;
      }
      EXPECT_EQ(df, table.error.df) << where;
      const std::string notes = AnovaNotes(tables, ratio);
      const std::string first = table.error.df == 0
                                    ? "The error has no df."
                                    : "The error (" + std::to_string(table.error.df) + " df) ";
      EXPECT_EQ(notes.compare(0, first.size(), first), 0) << where << "\n" << notes;
    }
  }
  // Each of the error's parts, with its df.
  Analysis analysis;
  for (int row = 0; row < 9; ++row) {
    double mean = 1000;
    const double step[4] = {100, 20, 1, 2};
    for (int f = 0; f < 4; ++f) mean += step[f] * LevelIndex(kL9[row][f], FactorLevels(f));
    for (int r = -1; r <= 1; ++r) Add(analysis, 1 + row, kL9[row], mean + r * (row % 2 + 5));
  }
  Add(analysis, 10, {40, -10, 16, 0}, 1200);
  EXPECT_EQ(AnovaNotes(analysis.Tables(SignalToNoise::kNominal), false),
            "The error (21 df) holds pure error (18 df), the spread of the runs at "
            "each configuration; lack of fit (1 df), what the factors' effects, "
            "added, leave unexplained of the runs; and C (2 df), pooled into it for "
            "an MS below the error's.");
}

TEST(AnovaTest, AnMSEqualToTheErrorsIsKept) {
  // The L9, three runs each at mean - s, mean and mean + s: the error, of
  // 18 df, has an MS of s^2; D moves the mean by -k s/3, 0 and k s/3, an
  // MS of k^2 s^2. At k = 1 the two are equal, though their last digits
  // may differ: D is kept, of F 1; a little below, it is pooled.
  struct Case {
    double s;
    double k;
    Pooled pooled;
  };
  const Case cases[] = {
      {3, 1, Pooled::kNo},      {1.5, 1, Pooled::kNo},        {0.75, 1, Pooled::kNo},
      {6, 1, Pooled::kNo},      {1.5, 0.999, Pooled::kBelowError},
      {1.5, 1.001, Pooled::kNo}};
  for (const Case& c : cases) {
    Analysis analysis;
    for (int row = 0; row < 9; ++row) {
      double mean = 1000;
      const double step[3] = {100, 20, 7};
      for (int f = 0; f < 3; ++f) mean += step[f] * LevelIndex(kL9[row][f], FactorLevels(f));
      mean += (LevelIndex(kL9[row][3], D) - 1) * c.k * c.s / 3;
      for (int r = -1; r <= 1; ++r) Add(analysis, 1 + row, kL9[row], mean + r * c.s);
    }
    const AnovaTable table = analysis.Tables(SignalToNoise::kNominal).mean_anova;
    const std::string where = "s " + std::to_string(c.s) + ", k " + std::to_string(c.k);
    EXPECT_EQ(table.pooled, (std::array<Pooled, 4>{Pooled::kNo, Pooled::kNo, Pooled::kNo,
                                                   c.pooled}))
        << where;
    ASSERT_TRUE(table.factors[3].ms) << where;
    EXPECT_NEAR(*table.factors[3].ms, c.k * c.k * c.s * c.s, 1e-9) << where;
    if (c.pooled == Pooled::kNo) {
      EXPECT_NEAR(*table.error.ms, c.s * c.s, 1e-9) << where;
      ASSERT_TRUE(table.factors[3].f) << where;
      EXPECT_NEAR(*table.factors[3].f, c.k * c.k, 1e-9) << where;
    }
  }
}

TEST(RunStatisticsTest, SpreadAroundALargeMeanIsKept) {
  // A million runs of 1e9 - 1 and 1e9 + 1 in turn: the variance is n/(n-1)
  // exactly, where a running sum of squares keeps nothing of it.
  RunStatistics runs;
  const int n = 1000000;
  for (int i = 0; i < n; ++i) runs.Add(i % 2 == 0 ? 1e9 - 1 : 1e9 + 1);
  EXPECT_EQ(runs.Mean(), 1e9);
  ASSERT_TRUE(runs.StandardDeviation());
  EXPECT_NEAR(*runs.StandardDeviation(), std::sqrt(n / (n - 1.0)), 1e-9);
  ASSERT_TRUE(runs.Ratio(SignalToNoise::kNominal));
  EXPECT_NEAR(*runs.Ratio(SignalToNoise::kNominal),
              180 - 10 * std::log10(n / (n - 1.0)), 1e-9);
}

TEST(RunStatisticsTest, NothingInfiniteOrNotANumber) {
  // Runs at the ends of what is taken: a ratio beyond a double is none.
  struct Case {
    const char* name;
    std::vector<double> runs;
    // Whether nominal, variance, smaller and larger have a ratio.
    bool has[4];
  };
  const Case cases[] = {
      {"none", {}, {false, false, false, false}},
      {"one run", {5}, {false, false, true, true}},
      {"no spread", {5, 5, 5}, {false, false, true, true}},
      {"a mean of 0", {-2, 2}, {false, true, true, true}},
      {"a run of 0", {0, 3}, {true, true, true, false}},
      {"every run 0", {0, 0}, {false, false, false, false}},
      {"squares below the smallest double", {1e-300, -1e-300},
       {false, false, false, false}},
      {"the largest runs", {1e100, -1e100, 1e100}, {true, true, true, true}},
      {"a spread too small beside its mean", {1e100, 1e100 * (1 + 1e-15)},
       {true, true, true, true}},
      {"a spread below the smallest double", {1e-310, 2e-310},
       {false, false, false, false}},
  };
  for (const Case& c : cases) {
    RunStatistics runs;
    for (const double y : c.runs) runs.Add(y);
    EXPECT_TRUE(std::isfinite(runs.Mean())) << c.name;
    if (runs.StandardDeviation()) {
      EXPECT_TRUE(std::isfinite(*runs.StandardDeviation())) << c.name;
    }
    for (int k = 0; k < 4; ++k) {
      const std::optional<double> ratio = runs.Ratio(kKinds[k]);
      EXPECT_EQ(ratio.has_value(), c.has[k]) << c.name << ", kind " << k;
      if (ratio) {
        EXPECT_TRUE(std::isfinite(*ratio)) << c.name << ", kind " << k;
      }
    }
  }
}

TEST(AnalysisTest, ZeroIsWrittenWithoutASign) {
  // -10 log10(1) is -0, and so is a mean of -0: both are written 0.
  Analysis analysis;
  Add(analysis, 1, kL9[0], -0.0);
  Add(analysis, 1, kL9[0], -0.0);
  Add(analysis, 2, kL9[1], 1);
  Add(analysis, 2, kL9[1], -1);
  EXPECT_EQ(ExperimentCsvRow(analysis.Experiments()[0], SignalToNoise::kSmaller,
                             ','),
            "1,20,-10,16,0,2,0,0,\n");
  EXPECT_EQ(ExperimentCsvRow(analysis.Experiments()[1], SignalToNoise::kLarger,
                             ';'),
            "2;20;-5;37;-3;2;0;1,41421;0\n");
}

TEST(ReadResultsTest, RunsUpToAProblemAreKept) {
  StringBytes bytes(
      "\"Experiment\";REPLICATE;a;b;c;d;Performance\r\n"
      "1;1;20;-10;16;0;400,5\r\n"
      "1;2;20;-10;16;0;\"401,5\"\r\n"
      "\r\n"
      "2;1;30;-5;37;-3;900\r\n"
      "2;2;30;-5;37;-3;nine hundred\r\n");
  Analysis analysis;
  char separator = '\0';
  const Problem problem = ReadResults(bytes, analysis, separator);
  EXPECT_EQ(problem.line, 6);
  EXPECT_EQ(problem.message,
            "the performance \"nine hundred\" is not a number");
  EXPECT_EQ(separator, ';');
  EXPECT_EQ(analysis.Runs(), 3U);
  ASSERT_EQ(analysis.Experiments().size(), 2U);
  EXPECT_EQ(analysis.Experiments()[0].runs.Mean(), 401);
}

TEST(ReadConfirmationsTest, EveryRunIsAConfirmationEvenAtARowOfTheDesign) {
  // The rows of the design too, the first run's number kept for each
  // configuration; nothing goes into the experiments.
  const std::string text =
      "experiment,replicate,A,B,C,D,performance\n"
      "4,1,20,-10,16,0,400\n"
      "4,2,20,-10,16,0,402\n"
      "5,1,40,-10,16,0,1600\n"
      "6,1,20,-10,16,0,404\n";
  for (const bool design : {false, true}) {
    StringBytes bytes(text);
    Analysis analysis;
    if (design) analysis.KeepToDesign({kL9, kL9 + 9});
    char separator = '\0';
    const Problem problem = ReadConfirmations(bytes, analysis, separator);
    EXPECT_EQ(problem.message, "") << design;
    EXPECT_EQ(separator, ',');
    EXPECT_EQ(analysis.Runs(), 0U);
    EXPECT_TRUE(analysis.Experiments().empty());
    ASSERT_EQ(analysis.Confirmations().size(), 2U) << design;
    const Experiment& first = analysis.Confirmations()[0];
    EXPECT_EQ(first.number, 4U);
    EXPECT_EQ(LevelsOf(first), kL9[0]);
    EXPECT_EQ(first.runs.Runs(), 3U);
    EXPECT_EQ(first.runs.Mean(), 402);
    EXPECT_EQ(analysis.Confirmations()[1].number, 5U);
  }
  // A problem as ReadResults has it, on its line.
  StringBytes bytes("experiment,replicate,A,B,C,D,performance\n"
                    "1,1,20,-10,16,0,400\n"
                    "1,2,30,-10,16,0,900\n");
  Analysis analysis;
  char separator = '\0';
  const Problem problem = ReadConfirmations(bytes, analysis, separator);
  EXPECT_EQ(problem.line, 3);
  EXPECT_EQ(problem.message,
            "experiment 1 ran 20, -10, 16, 0 before; a new configuration "
            "starts a new experiment");
  ASSERT_EQ(analysis.Confirmations().size(), 1U);
}

TEST(PredictionCsvTest, EachFigureInItsFieldAndAMissingOneEmpty) {
  Prediction prediction;
  prediction.at = {40, -10, 16, 0};
  prediction.mean = 1598.5;
  prediction.mean_half_width = 41.25;
  prediction.ratio = 36;  // without an interval
  Confirmation within;
  within.at = {30, -5, 95, -3};
  within.runs = 3;
  within.mean = 905;
  within.ratio = 27.5;
  within.predicted_mean = 900;
  within.mean_half_width = 10;
  within.predicted_ratio = 30;
  within.ratio_low = 25;
  within.ratio_high = 35;
  within.mean_within = true;
  within.ratio_within = true;
  // One run: no S/N; a mean outside; no S/N predicted.
  Confirmation outside;
  outside.at = {20, 0, 37, -7};
  outside.runs = 1;
  outside.mean = -0.0;
  outside.predicted_mean = 400.25;
  outside.mean_half_width = 0.5;
  outside.mean_within = false;
  const std::pair<char, std::string> cases[] = {
      {',',
       "kind,response,A,B,C,D,runs,value,low,high,observed,verdict\n"
       "prediction,mean,40,-10,16,0,,1598.5,1557.25,1639.75,,\n"
       "prediction,sn,40,-10,16,0,,36,,,,\n"
       "confirmation,mean,30,-5,95,-3,3,900,890,910,905,within\n"
       "confirmation,sn,30,-5,95,-3,3,30,25,35,27.5,within\n"
       "confirmation,mean,20,0,37,-7,1,400.25,399.75,400.75,0,outside\n"
       "confirmation,sn,20,0,37,-7,1,,,,,\n"},
      {';',
       "kind;response;A;B;C;D;runs;value;low;high;observed;verdict\n"
       "prediction;mean;40;-10;16;0;;1598,5;1557,25;1639,75;;\n"
       "prediction;sn;40;-10;16;0;;36;;;;\n"
       "confirmation;mean;30;-5;95;-3;3;900;890;910;905;within\n"
       "confirmation;sn;30;-5;95;-3;3;30;25;35;27,5;within\n"
       "confirmation;mean;20;0;37;-7;1;400,25;399,75;400,75;0;outside\n"
       "confirmation;sn;20;0;37;-7;1;;;;;\n"},
  };
  for (const auto& [separator, expected] : cases) {
    EXPECT_EQ(PredictionCsv(prediction, {within, outside}, separator), expected)
        << separator;
  }
  // Without a prediction, two rows of levels only.
  EXPECT_EQ(PredictionCsv(Prediction(), {}, '\t'),
            "kind\tresponse\tA\tB\tC\tD\truns\tvalue\tlow\thigh\tobserved\t"
            "verdict\n"
            "prediction\tmean\t0\t0\t0\t0\t\t\t\t\t\t\n"
            "prediction\tsn\t0\t0\t0\t0\t\t\t\t\t\t\n");
}

}  // namespace
