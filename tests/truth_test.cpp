#include "truth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "factors.h"
#include "run.h"

namespace {

TEST(ExpectedRootTest, AgreesWithClosedForms) {
  const double pi = std::acos(-1.0);
  // The expansion of E[sqrt(m + sZ)] in s^2 / m, to its s^6 term: off by
  // about 1e-10 at m = 95, s = 3.25, and 3e-8 at m = 37.
  const auto series = [](double m, double s) {
    return std::sqrt(m) - s * s / (8 * std::pow(m, 1.5)) -
           15 * std::pow(s, 4) / (128 * std::pow(m, 3.5)) -
           14175 * std::pow(s, 6) / (46080 * std::pow(m, 5.5));
  };
  // At mean 0 the half of X below 0 counts as 0, and the other half gives
  // sqrt(sd) 2^(-1/4) Gamma(3/4) / sqrt(2 pi).
  const auto half = [pi](double s) {
    return std::sqrt(s) * std::pow(2.0, -0.25) * std::tgamma(0.75) /
           std::sqrt(2 * pi);
  };
  struct Case {
    double mean;
    double sd;
    double expected;
    double tolerance;
  };
  const Case cases[] = {
      {95, 3.25, series(95, 3.25), 1e-8},
      {37, 3.25, series(37, 3.25), 1e-7},
      {400, 1, series(400, 1), 1e-12},
      {0, 3.25, half(3.25), 1e-9},
      {0, 1, half(1), 1e-9},
      {16, 0, 4, 0},      // no noise: the root of the level
      {-5, 0, 0, 0},      // a level below 0 counts as 0
      {-100, 1, 0, 0},    // all of X below 0
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ExpectedRoot(c.mean, c.sd), c.expected, c.tolerance)
        << "mean " << c.mean << ", sd " << c.sd;
  }
}

TEST(ExpectedRootTest, ConvergedAtTheLevelsOfC) {
  // Ten times the intervals moves no figure the key uses.
  for (const double level : C) {
    EXPECT_NEAR(ExpectedRoot(level, SettingNoise(2)),
                ExpectedRoot(level, SettingNoise(2), 10 * kRootIntervals), 1e-12)
        << "C = " << level;
  }
}

TEST(TrueMeanTest, IsTheMeanOfTheAnswerKeysSimulatedRuns) {
  // The key's runs: 200,000 at each configuration, the noise seeded with
  // 20261215. The true mean lies within four standard errors of their
  // mean (a tolerance of 0.24 to 0.48), and at A = 20, where that is
  // tightest, the noise-free response does not: the square of A's
  // setting adds sd(A)^2 on average.
  const int kRuns = 200000;
  const Configuration configurations[] = {
      {20, -10, 16, 0}, {40, 0, 95, -7}, {30, -5, 37, -3},
      {20, 0, 95, -7},  {40, -10, 16, 0}, {20, -5, 37, 0}};
  for (const Configuration& c : configurations) {
    SeedNoiseWith(20261215);
    double mean = 0;
    double squares = 0;  // Welford's sum of squared deviations
    for (int n = 1; n <= kRuns; ++n) {
      const double y = ObserveRun(c);
      const double step = y - mean;
      mean += step / n;
      squares += step * (y - mean);
    }
    const double tolerance = 4 * std::sqrt(squares / (kRuns - 1)) / std::sqrt(kRuns);
    const double truth = TrueMean(c);
    EXPECT_NEAR(truth, mean, tolerance) << "A = " << c[0] << ", C = " << c[2];
    if (c[0] == 20) {
      const double noise_free = c[0] * c[0] + c[1] + std::sqrt(c[2]) + c[3];
      EXPECT_GT(std::fabs(noise_free - mean), tolerance) << "C = " << c[2];
    }
  }
}

TEST(TrueMeanTest, AddsEachFactorsExpectation) {
  // A^2 + sd(A)^2 + B + E[sqrt(C')] + D, term by term.
  const double a_sd = SettingNoise(0);
  for (const double a : A) {
    for (const double c : C) {
      const Configuration at = {a, -5, c, -3};
      EXPECT_DOUBLE_EQ(TrueMean(at), a * a + a_sd * a_sd - 5 +
                                         ExpectedRoot(c, SettingNoise(2)) - 3);
    }
  }
  EXPECT_DOUBLE_EQ(TrueMean({30, 0, 37, -7}) - TrueMean({30, -10, 37, 0}), 3);
}

}  // namespace
