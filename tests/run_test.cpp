#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

// The draws the noise source must give after seeding with seed: the top 15
// bits of the standard's 32-bit Mersenne Twister.
std::vector<int> ExpectedDraws(std::uint32_t seed, int count) {
  std::mt19937 engine(seed);
  std::vector<int> draws;
  for (int i = 0; i < count; ++i) draws.push_back(static_cast<int>(engine() >> 17));
  return draws;
}

// Returns how many uniform draws work() consumes when it runs right after
// seeding with seed, found from where the draws that follow it fall in the
// seeded sequence; -1 when they are nowhere in its first few hundred.
int DrawsConsumedBy(std::uint32_t seed, const std::function<void()>& work) {
  const int kLookAhead = 400;
  const int kProbe = 4;
  SeedNoiseWith(seed);
  work();
  std::vector<int> next;
  for (int i = 0; i < kProbe; ++i) next.push_back(DrawUniform());
  const std::vector<int> expected = ExpectedDraws(seed, kLookAhead + kProbe);
  for (int offset = 0; offset < kLookAhead; ++offset) {
    if (std::equal(next.begin(), next.end(), expected.begin() + offset)) return offset;
  }
  return -1;
}

struct Moments {
  double mean;
  double sd;
};

Moments MomentsOf(const std::vector<double>& xs) {
  double sum = 0;
  for (const double x : xs) sum += x;
  const double mean = sum / xs.size();
  double squares = 0;
  for (const double x : xs) squares += (x - mean) * (x - mean);
  return {mean, std::sqrt(squares / (xs.size() - 1))};
}

std::vector<double> Performances(const Configuration& configuration, int runs,
                                 std::uint32_t seed) {
  SeedNoiseWith(seed);
  std::vector<double> ys;
  for (int i = 0; i < runs; ++i) ys.push_back(ObserveRun(configuration));
  return ys;
}

TEST(DrawUniformTest, IsTheStandardMersenneTwisterTopFifteenBits) {
  // The standard fixes the 10000th output of a default-seeded engine.
  SeedNoiseWith(5489);
  int draw = 0;
  for (int i = 0; i < 10000; ++i) draw = DrawUniform();
  EXPECT_EQ(draw, static_cast<int>(4123659995u >> 17));
  EXPECT_EQ(DrawsConsumedBy(42, [] {}), 0);
}

TEST(DrawUniformTest, SpansZeroTo32767Evenly) {
  SeedNoiseWith(7);
  const int kDraws = 2000000;
  std::vector<int> count(32768);
  for (int i = 0; i < kDraws; ++i) {
    const int draw = DrawUniform();
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, 32767);
    ++count[draw];
  }
  EXPECT_GT(count[0], 0);
  EXPECT_GT(count[32767], 0);
  // Chi-square over the 32768 cells: 32767 degrees of freedom, standard
  // deviation 256; allow five of them.
  const double expected = static_cast<double>(kDraws) / 32768;
  double chi2 = 0;
  for (const int c : count) chi2 += (c - expected) * (c - expected) / expected;
  EXPECT_NEAR(chi2, 32767, 5 * 256);
}

TEST(GaussRandTest, DeviatesAreStandardNormal) {
  SeedNoiseWith(20261215);
  const int kCalls = 1000000;
  std::vector<double> z;
  int beyond196 = 0;
  int negative = 0;
  for (int i = 0; i < kCalls; ++i) {
    z.push_back(GaussRand());
    if (std::fabs(z.back()) > 1.96) ++beyond196;
    if (z.back() < 0) ++negative;
  }
  const Moments m = MomentsOf(z);
  // Standard errors: 0.001 for the mean, 0.0014 for the variance, 0.0002
  // for the two-sided 5% tail, 0.0005 for the sign.
  EXPECT_NEAR(m.mean, 0.0, 0.005);
  EXPECT_NEAR(m.sd * m.sd, 1.0, 0.007);
  EXPECT_NEAR(static_cast<double>(beyond196) / kCalls, 0.05, 0.001);
  EXPECT_NEAR(static_cast<double>(negative) / kCalls, 0.5, 0.0025);
}

TEST(GaussRandTest, ConsumesAnOddNumberOfDrawsAtLeastThree) {
  // A pair is kept with probability pi/4, so a deviate takes 1 + 8/pi
  // draws on average.
  const int kSeeds = 10000;
  long total = 0;
  for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
    const int draws = DrawsConsumedBy(seed, [] { GaussRand(); });
    ASSERT_GE(draws, 3) << "seed " << seed;
    ASSERT_EQ(draws % 2, 1) << "seed " << seed;
    total += draws;
  }
  EXPECT_NEAR(static_cast<double>(total) / kSeeds, 1 + 8 / std::acos(-1.0), 0.05);
}

TEST(ObserveRunTest, DrawsOneDeviatePerFactorBInclusive) {
  const Configuration configuration = {30, -5, 37, -3};
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    EXPECT_EQ(DrawsConsumedBy(seed, [&] { ObserveRun(configuration); }),
              DrawsConsumedBy(seed, [] {
                for (int i = 0; i < 4; ++i) GaussRand();
              }))
        << "seed " << seed;
  }
}

TEST(ObserveRunTest, FactorBIsNeverDisturbed) {
  // Same seed, same noise: moving B by 5 moves every performance by 5.
  const std::vector<double> low = Performances({40, -10, 95, -7}, 1000, 3);
  const std::vector<double> high = Performances({40, -5, 95, -7}, 1000, 3);
  for (size_t i = 0; i < low.size(); ++i) {
    ASSERT_NEAR(high[i] - low[i], 5.0, 1e-9) << "run " << i;
  }
}

TEST(ObserveRunTest, SameSeedSamePerformances) {
  EXPECT_EQ(Performances({20, 0, 16, -3}, 100, 1765000000),
            Performances({20, 0, 16, -3}, 100, 1765000000));
  EXPECT_NE(Performances({20, 0, 16, -3}, 100, 1765000000),
            Performances({20, 0, 16, -3}, 100, 1765000001));
}

TEST(ObserveRunTest, DisturbedSettingOfCBelowZeroCountsAsZero) {
  // About one run in 2.3 million at C = 16 draws a deviate for C below
  // -16 / 3.25, which takes its setting below 0. The first run after this
  // seed is one: the square root must see 0, not a negative number.
  const std::uint32_t kSeed = 1797544890;  // 2026-12-17 22:01:30 UTC
  SeedNoiseWith(kSeed);
  GaussRand();
  GaussRand();
  EXPECT_LT(GaussRand(), -16 / 3.25);

  SeedNoiseWith(kSeed);
  const double y = ObserveRun({20, -10, 16, 0});
  EXPECT_TRUE(std::isfinite(y));
  EXPECT_NEAR(y, 365.48193970719592, 1e-9);
}

TEST(ObserveRunTest, EachSettingStraysBySettingNoiseTimesItsDeviate) {
  // The four deviates a run draws, in the order A to D, scaled by
  // SettingNoise, give the settings the performance is made of.
  const Configuration configurations[] = {
      {20, -10, 16, 0}, {40, 0, 95, -7}, {30, -5, 37, -3}, {-3, 2, 50, 11}};
  for (const Configuration& c : configurations) {
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
      SeedNoiseWith(seed);
      double setting[4];
      for (int f = 0; f < 4; ++f) setting[f] = c[f] + SettingNoise(f) * GaussRand();
      const double expected = ((setting[0] * setting[0] + setting[1]) +
                               std::sqrt(std::fmax(setting[2], 0.0))) +
                              setting[3];
      SeedNoiseWith(seed);
      ASSERT_DOUBLE_EQ(ObserveRun(c), expected) << "seed " << seed;
    }
  }
  EXPECT_EQ(SettingNoise(1), 0.0);  // B holds still
  for (const int f : {0, 2, 3}) EXPECT_GT(SettingNoise(f), 0.0) << f;
}

TEST(ObserveRunTest, PerformanceStatisticsOverManyRuns) {
  // Noise-free 394; the square of A's setting adds 0.67^2 on average, and
  // its spread is close to 2 * 0.67 * A's level.
  const Moments low = MomentsOf(Performances({20, -10, 16, 0}, 100000, 11));
  EXPECT_NEAR(low.mean, 394.4, 0.5);
  EXPECT_NEAR(low.sd, 26.8, 0.5);

  const Moments high = MomentsOf(Performances({40, 0, 95, -7}, 100000, 12));
  EXPECT_NEAR(high.mean, 1600 + 0.4489 + std::sqrt(95.0) - 7, 1.0);
  EXPECT_NEAR(high.sd, 53.6, 0.5);

  // Noise-free 892 + sqrt(37).
  const Moments mid = MomentsOf(Performances({30, -5, 37, -3}, 100000, 13));
  EXPECT_NEAR(mid.mean, 892 + std::sqrt(37.0) + 0.45, 0.5);
  EXPECT_NEAR(mid.sd, 40.2, 0.5);
}

}  // namespace
