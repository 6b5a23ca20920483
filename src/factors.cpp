/*
 * Defines the level tables and an exact membership test over them.
 */
#include "factors.h"

#include <algorithm>
#include <iterator>

const double A[3] = {20, 30, 40};
const double B[3] = {-10, -5, 0};
const double C[3] = {16, 37, 95};
const double D[3] = {0, -3, -7};

bool IsOneOf(double value, const double (&levels)[3]) {
  // First to third, stopping at the first equal level.
  return std::any_of(std::begin(levels), std::end(levels),
                     [value](double level) { return value == level; });
}

const char kFactorName[kFactorCount] = {'A', 'B', 'C', 'D'};
// Holds pointers to the arrays, not copies, so FactorLevels(1)[0] reads B[0], -10; the order must
// match kFactorName.
const double (*const kFactorLevels[kFactorCount])[3] = {&A, &B, &C, &D};
