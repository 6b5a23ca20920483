// Clock seconds as people and files give them: typed in a field or an
// option, and in the names of the files the web page saves.

#ifndef DOE_SIM_SECONDS_H_
#define DOE_SIM_SECONDS_H_

#include <cstdint>
#include <limits>
#include <string>

// The largest clock second taken, 2^kMaxSecondPower, 2^53: every whole
// number up to it is exactly a double, and a number in JavaScript.
constexpr int kMaxSecondPower = std::numeric_limits<double>::digits;
constexpr std::uint64_t kMaxSecond = std::uint64_t{1} << kMaxSecondPower;

// Reads a clock second: digits alone (leading zeros allowed), a whole
// number from 0 to kMaxSecond. Stores it in second and returns true;
// returns false, leaving second as it was, for anything else.
bool ParseSecond(const std::string& text, std::uint64_t& second);

// What comes before the second in the name of a file the web page saves:
// doe-sim-SECOND.
extern const char kSecondMark[];

// Finds the second a results file's name gives: the digits right after
// the first "doe-sim-" in its base name (after the last '/' or '\\') that
// is followed by a digit, so that "ann_doe-sim-1797327000 (1).csv" gives
// "1797327000". Stores those digits in digits and returns true; returns
// false when the name has none. The digits may be too many for
// ParseSecond.
bool SecondInName(const std::string& name, std::string& digits);

#endif  // DOE_SIM_SECONDS_H_
