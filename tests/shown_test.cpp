#include "analysis/shown.h"
#include "analysis/anova.h"
#include "analysis/report.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ShownTest, PlainFiguresHaveNoExponentWhereTheyFit) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.0001, "0.0001"},
      {920.4349, "920.435"},
      {123456.7, "123457"},          // six significant digits below 1e6
      {999999.4, "999999"},
      {999999.7, "999999.7"},        // a million as Shown rounds it: one decimal
      {1e6, "1000000"},              // without a trailing zero
      {123456789.14, "123456789.1"},
      {-123456789.16, "-123456789.2"},
      {1.2345678912345e14, "123456789123450"},
      {9.99999e14, "999999000000000"},
      {9.999999e14, "1e+15"},          // a thousand million million as Shown rounds it
      {1e15, "1e+15"},               // beyond: as Shown
      {6.00013e22, "6.00013e+22"},
      {-4.5e20, "-4.5e+20"},
      {1.23456789e-5, "0.0000123457"},
      {-1.5e-6, "-0.0000015"},
      {9.9999996e-7, "0.000001"},    // rounds up into the plain ones
      {9.99999e-7, "9.99999e-07"},
      {1e-300, "1e-300"},
      {kNaN, ""},
      {kInfinity, ""},
      {-kInfinity, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Plain(c.value), c.text) << c.value;
  }
}

TEST(ShownTest, PsWithTwoSignificantDigits) {
  struct Case {
    double p;
    const char* text;
  } cases[] = {
      {0, "< 0.0001"},
      {1.7403e-26, "< 0.0001"},
      {std::nextafter(0.0001, 0.0), "< 0.0001"},
      {0.0001, "0.0001"},
      {0.000104, "0.0001"},
      {0.000126, "0.00013"},
      {0.00641, "0.0064"},
      {0.0496, "0.05"},
      {0.05, "0.05"},
      {0.5123, "0.51"},
      {0.99996, "1"},
      {1, "1"},
      {kNaN, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownP(c.p), c.text) << c.p;
  }
}

TEST(ShownTest, TheAnovaRowForThePage) {
  // The page's figures beside doe-sim-analyze's, which keep their form.
  AnovaRow row;
  row.df = 2;
  row.ss = 246913578.2;
  row.ms = 123456789.1;
  row.f = 3.2e20;
  row.p = 2.49061e-26;
  row.contribution = 95.0119;
  EXPECT_EQ(AnovaPageFigures(row), (std::array<std::string, 6>{
                                       "2", "246913578.2", "123456789.1", "3.2e+20",
                                       "< 0.0001", "95.0119"}));
  EXPECT_EQ(AnovaFigures(row), (std::array<std::string, 6>{
                                   "2", "2.46914e+08", "1.23457e+08", "3.2e+20",
                                   "2.49061e-26", "95.0119"}));
  // The error and the total: no F or p; nothing at all without df or SS.
  AnovaRow error;
  error.df = 18;
  error.ss = 0.000123456;
  error.ms = error.ss / 18;
  EXPECT_EQ(AnovaPageFigures(error), (std::array<std::string, 6>{
                                         "18", "0.000123456", "0.00000685867", "", "", ""}));
  EXPECT_EQ(AnovaPageFigures(AnovaRow()),
            (std::array<std::string, 6>{"0", "", "", "", "", ""}));
}

}  // namespace
