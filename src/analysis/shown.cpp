#include "analysis/shown.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The decimal exponents Plain writes without an exponent, beyond those
// the general format already does (-4 to 5).
constexpr int kLeastPlainExponent = -6;
constexpr int kMostPlainExponent = 14;

// Room for the longest figure Plain writes in fixed notation: a sign, 15
// digits, the point and one decimal; or a sign, "0.", five zeros and six
// digits.
constexpr std::size_t kPlainSize = 24;

// value in fixed notation with decimals digits after the point, trailing
// zeros and a trailing point dropped. The bytes are the same on every
// platform.
std::string Fixed(double value, int decimals) {
  char text[kPlainSize];
#if defined(__cpp_lib_to_chars)
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string fixed(text, result.ptr);
#else
  // The C locale is never changed, so the decimal separator is a point.
  std::string fixed(text, static_cast<std::size_t>(
                              std::snprintf(text, sizeof text, "%.*f", decimals, value)));
#endif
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
