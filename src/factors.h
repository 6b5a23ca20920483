// The design space: the levels each control factor admits.

#ifndef DOE_SIM_FACTORS_H_
#define DOE_SIM_FACTORS_H_

// The three levels of each factor, A to D. Every value is a whole number
// and exactly representable; the order is the order of comparison only.
extern const double A[3];
extern const double B[3];
extern const double C[3];
extern const double D[3];

// Returns true when value compares equal to one of the three levels, false
// otherwise. The comparison is exact: 20.001 is not 20, -0 is 0, and NaN
// matches nothing.
bool IsOneOf(double value, const double (&levels)[3]);

// The factors in the order of a configuration: index 0 to 3 is A to D.
constexpr int kFactorCount = 4;

// Each factor's letter, 'A' to 'D', by index.
extern const char kFactorName[kFactorCount];

// Each factor's level table (A, B, C or D above), by index: the one table
// every unit takes the levels from.
extern const double (*const kFactorLevels[kFactorCount])[3];

// Returns factor's levels; factor is 0 to 3.
inline const double (&FactorLevels(int factor))[3] {
  return *kFactorLevels[factor];
}

#endif  // DOE_SIM_FACTORS_H_
