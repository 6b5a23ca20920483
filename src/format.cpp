#include "format.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Any double, in the general format with six significant digits.
std::size_t FormatAny(double value, char (&out)[kPerformanceSize]) {
#if defined(__cpp_lib_to_chars)
  // Defined to give the bytes of %.6g in the C locale.
  const std::to_chars_result result =
      std::to_chars(out, out + kPerformanceSize - 1, value,
                    std::chars_format::general, 6);
  *result.ptr = '\0';
  return static_cast<std::size_t>(result.ptr - out);
#else
  // Standard libraries without floating-point to_chars. The C locale is
  // never changed, so the decimal separator is a point.
  return static_cast<std::size_t>(
      std::snprintf(out, kPerformanceSize, "%.6g", value));
#endif
}

}  // namespace

std::size_t FormatPerformance(double value, char (&out)[kPerformanceSize]) {
  // Every performance the process can give lies between 100 and a million,
  // where exact integer arithmetic rounds it quickly: value = m * 2^-shift,
  // and value * 10^(6 - p), with p its digits before the point, is rounded
  // to a whole number of six digits, a tie to the even one. Anything else
  // takes the general route.
  const double magnitude = value < 0 ? -value : value;
  if (!(magnitude >= 100.0 && magnitude < 1000000.0)) {
    return FormatAny(value, out);
  }
  int whole_digits = 3;
  std::uint64_t scale = 1000;
  if (magnitude >= 1000.0) {
    whole_digits = magnitude >= 100000.0 ? 6 : magnitude >= 10000.0 ? 5 : 4;
    scale = whole_digits == 4 ? 100 : whole_digits == 5 ? 10 : 1;
  }
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  // A normal double: 52 stored bits of the significand, and a biased
  // exponent; between 100 and a million the point lies within them.
  const std::uint64_t significand =
      (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = 1075 - static_cast<int>(bits >> 52);
  // Below 2^53 * 1000 < 2^63: exact.
  const std::uint64_t scaled = significand * scale;
  std::uint64_t digits = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
  if (digits == 1000000) {
    // Rounds up to the next power of ten, which may need an exponent.
    return FormatAny(value, out);
  }

  // From 100000 to 999999: six digits.
  char six[6];
  std::to_chars(six, six + 6, digits);
  int fraction_digits = 6 - whole_digits;
  while (fraction_digits > 0 && six[whole_digits + fraction_digits - 1] == '0') {
    --fraction_digits;
  }
  char* next = out;
  if (value < 0) *next++ = '-';
  std::memcpy(next, six, static_cast<std::size_t>(whole_digits));
  next += whole_digits;
  if (fraction_digits > 0) {
    *next++ = '.';
    std::memcpy(next, six + whole_digits,
                static_cast<std::size_t>(fraction_digits));
    next += fraction_digits;
  }
  *next = '\0';
  return static_cast<std::size_t>(next - out);
}

std::size_t FormatNumber(double value, char separator,
                         char (&out)[kPerformanceSize]) {
  const std::size_t size = FormatPerformance(value, out);
  if (separator == ';') {
    char* const point = std::find(out, out + size, '.');
    if (point != out + size) *point = ',';
  }
  return size;
}

std::string NumberText(double value, char separator) {
  char text[kPerformanceSize];
  return std::string(text, FormatNumber(value, separator, text));
}

std::string FixedText(double value, int decimals) {
  // A sign, 17 digits, the point and 17 decimals, and a null character.
  char text[40];
#if defined(__cpp_lib_to_chars)
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, result.ptr);
#else
  // As FormatAny: the C locale is never changed.
  return std::string(text, static_cast<std::size_t>(
                               std::snprintf(text, sizeof text, "%.*f", decimals, value)));
#endif
}

std::string PowerOfTwoText(int exponent, bool digits) {
  std::string power = "2^" + std::to_string(exponent);
  if (!digits) return power;
  return std::to_string(std::uint64_t{1} << exponent) + " (" + power + ")";
}

const char* ForCount(std::uint64_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + ForCount(count, one, many);
}
