#include "factors.h"

const double A[3] = {20, 30, 40};
const double B[3] = {-10, -5, 0};
const double C[3] = {16, 37, 95};
const double D[3] = {0, -3, -7};

bool IsOneOf(double value, const double (&levels)[3]) {
  for (const double level : levels) {
    if (value == level) return true;
  }
  return false;
}
