// Performances as the dialogue writes them.

#ifndef DOE_SIM_FORMAT_H_
#define DOE_SIM_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Room enough for any double in the format of FormatPerformance, with its
// terminating null character.
constexpr std::size_t kPerformanceSize = 16;

// Writes value at out in the general format with six significant digits:
// fixed notation for decimal exponents -4 to 5, otherwise exponent notation
// with a sign and at least two digits ("1e+06"), trailing zeros and a
// trailing point dropped, a point as the decimal separator whatever the
// locale. Terminates it with a null character and returns its length. The
// bytes are the same on every platform.
std::size_t FormatPerformance(double value, char (&out)[kPerformanceSize]);

// Writes value at out as FormatPerformance does, for a table separated by
// separator: after semicolons (';') the point is a decimal comma
// ("920,435"); with any other separator it stays a point. Returns its
// length.
std::size_t FormatNumber(double value, char separator,
                         char (&out)[kPerformanceSize]);

// The same, as a string.
std::string NumberText(double value, char separator = ',');

// value, below 1e17 in size, in fixed notation with decimals (0 to 17)
// digits after the point, which is a point whatever the locale, as
// printf's "%.*f" writes it. The bytes are the same on every platform.
std::string FixedText(double value, int decimals);

// The word a count takes: one when count is 1, many otherwise ("run",
// "runs"; "has", "have").
const char* ForCount(std::uint64_t count, const char* one, const char* many);

// count and the word it takes: "1 run", "27 runs".
std::string Counted(std::uint64_t count, const char* one, const char* many);

// 2 to the power exponent (0 to 63) as a message gives a limit: its digits
// and the power, "9007199254740992 (2^53)"; or, with digits false, the
// power alone, "2^53".
std::string PowerOfTwoText(int exponent, bool digits = true);

#endif  // DOE_SIM_FORMAT_H_
