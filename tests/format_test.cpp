#include "format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string Format(double value) {
  char out[kPerformanceSize];
  const std::size_t size = FormatPerformance(value, out);
  EXPECT_EQ(size, std::strlen(out)) << value;
  return std::string(out, size);
}

// The C library's own general format, independent of the program's route.
std::string Printf(double value) {
  char out[64];
  std::snprintf(out, sizeof out, "%.6g", value);
  return out;
}

TEST(FormatPerformanceTest, GeneralFormatWithSixDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1600, "1600"},
      {394.5, "394.5"},
      {1e6, "1e+06"},
      {920.4349, "920.435"},
      {100, "100"},
      {99.99994, "99.9999"},
      {99.999951, "100"},  // carries into a new digit
      {999999.4, "999999"},
      {999999.5, "1e+06"},  // rounds up to a power of ten
      {123456.5, "123456"},  // an exact tie goes to the even digit
      {123457.5, "123458"},
      {100.0625, "100.062"},
      {100.1875, "100.188"},
      {1234.5625, "1234.56"},
      {0, "0"},
      {-0.0, "-0"},
      {-898.53125, "-898.531"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {123456789, "1.23457e+08"},
      {1e300, "1e+300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.value), c.text) << "value " << Printf(c.value);
  }
}

TEST(FormatPerformanceTest, AgreesWithTheCLibrary) {
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> performances(0, 2000);
  std::uniform_real_distribution<double> wide(1, 2000000);
  for (int i = 0; i < 1000000; ++i) {
    const double value = performances(random);
    ASSERT_EQ(Format(value), Printf(value));
    const double other = wide(random);
    ASSERT_EQ(Format(other), Printf(other));
  }
  // Values with short binary fractions, where ties between two six-digit
  // results happen.
  for (int i = 0; i < 1000000; ++i) {
    const double value =
        static_cast<double>(random() % 2000000000) / (1 << (random() % 16));
    ASSERT_EQ(Format(value), Printf(value));
    ASSERT_EQ(Format(-value), Printf(-value));
  }
  // Any bits at all, NaN and infinities aside.
  for (int i = 0; i < 1000000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (value != value || value - value != 0) continue;
    ASSERT_EQ(Format(value), Printf(value));
  }
}

}  // namespace
