// A figure of the analysis as its reports show it.

#ifndef DOE_SIM_ANALYSIS_SHOWN_H_
#define DOE_SIM_ANALYSIS_SHOWN_H_

#include <optional>
#include <string>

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

#endif  // DOE_SIM_ANALYSIS_SHOWN_H_
