// A figure of the analysis, and a list of factors, as its reports show
// them.

#ifndef DOE_SIM_ANALYSIS_SHOWN_H_
#define DOE_SIM_ANALYSIS_SHOWN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "factors.h"
#include "format.h"

// value as doe-sim prints a performance (0 rather than -0), with a
// decimal comma in a table separated by semicolons.
inline std::string Shown(double value, char separator = ',') {
  return NumberText(value + 0.0, separator);
}

inline std::string Shown(const std::optional<double>& value,
                         const char* missing, char separator = ',') {
  return value ? Shown(*value, separator) : missing;
}

// A figure of a table for people to read rather than a program: as Shown
// gives it, but in fixed notation, without an exponent, from 1e-6 to
// below 1e15: six significant digits below 1e6 ("0.0000123457"), and
// every digit before the point with one after it above
// ("123456789.1"), a trailing zero dropped ("2000000"). Beyond, as Shown
// gives it ("6.00013e+22"). "" for NaN and infinities.
std::string Plain(double value);

// p as people read it: two significant digits ("0.0064", "0.51", "1"),
// "< 0.0001" below 0.0001 (0 too); "" for NaN.
std::string ShownP(double p);

// The factors for which keep(f) holds, each as name(f) gives it, as "C
// and D".
template <typename Keep, typename Name>
std::string FactorList(Keep keep, Name name) {
  std::vector<std::string> names;
  for (int f = 0; f < 4; ++f) {
    if (keep(f)) names.push_back(name(f));
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The factors (as "C and D") for which keep(f) holds.
template <typename Keep>
std::string FactorList(Keep keep) {
  return FactorList(keep, [](int f) { return std::string(1, kFactorName[f]); });
}

#endif  // DOE_SIM_ANALYSIS_SHOWN_H_
