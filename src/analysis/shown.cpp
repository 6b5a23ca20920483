#include "analysis/shown.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The decimal exponents Plain writes without an exponent, beyond those
// the general format already does (-4 to 5).
constexpr int kLeastPlainExponent = -6;
constexpr int kMostPlainExponent = 14;

// value in fixed notation with decimals digits after the point, trailing
// zeros and a trailing point dropped.
std::string Fixed(double value, int decimals) {
  std::string fixed = FixedText(value, decimals);
  if (fixed.find('.') != std::string::npos) {
    fixed.erase(fixed.find_last_not_of('0') + 1);
    if (fixed.back() == '.') fixed.pop_back();
  }
  return fixed;
}

}  // namespace

std::string Plain(double value) {
  if (!std::isfinite(value)) return "";
  std::string shown = Shown(value);
  const std::size_t e = shown.find('e');
  if (e == std::string::npos) return shown;
  // The exponent of value rounded to six significant digits.
  const int exponent = std::atoi(shown.c_str() + e + 1);
  if (exponent < kLeastPlainExponent || exponent > kMostPlainExponent) return shown;
  return Fixed(value, exponent > 0 ? 1 : 5 - exponent);
}

std::string ShownP(double p) {
  if (std::isnan(p)) return "";
  if (p < 0.0001) return "< 0.0001";
  const double unit = std::pow(10.0, std::floor(std::log10(p)) - 1);
  return Shown(std::round(p / unit) * unit);
}
