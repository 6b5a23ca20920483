#include "analysis.h"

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
      {"an experiment again", 1, {20, -10, 16, 0}, 400,
       "experiment 1 comes again, after experiment 2: an experiment's runs "
       "must come one after another, as they were made"},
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

TEST(AnalysisTest, ExperimentNumbersInAnyOrder) {
  // Numbers that only go up are looked up by bisection, others in a set
  // from the first that goes down: an experiment that comes again is found
  // either way.
  struct Case {
    std::vector<std::uint64_t> numbers;
    std::size_t refused;  // the index of the refused run; size() for none
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 4},
      {{1, 2, 2, 3, 3, 3}, 6},
      {{1, 2, 3, 1}, 3},
      {{1, 2, 3, 2}, 3},
      {{10, 20, 30, 40, 20}, 4},
      {{10, 20, 30, 15}, 4},
      {{5, 2, 9, 3, 7}, 5},
      {{5, 2, 9, 3, 7, 5}, 5},
      {{5, 2, 9, 3, 7, 9}, 5},
      {{5, 2, 9, 3, 7, 3}, 5},
      {{5, 2, 9, 3, 7, 7, 2}, 6},
      {{9007199254740992, 1, 9007199254740992}, 2},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    std::string problem;
    std::size_t refused = c.numbers.size();
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      if (!analysis.AddRun(c.numbers[i], kL9[0], 400, problem)) {
        refused = i;
        break;
      }
    }
    std::string numbers;
    for (const std::uint64_t n : c.numbers) numbers += std::to_string(n) + " ";
    EXPECT_EQ(refused, c.refused) << numbers << problem;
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

}  // namespace
