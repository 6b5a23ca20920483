// The truth the simulator knows: the mean performance of a configuration
// over the noise of its runs, in closed form from the process model, for
// the answer key to judge what a session's analysis tells a student.

#ifndef DOE_SIM_TOOLS_TRUTH_H_
#define DOE_SIM_TOOLS_TRUTH_H_

#include "run.h"

// The intervals of the composite Simpson's rule ExpectedRoot uses unless
// told otherwise: far more than its accuracy needs (see truth_test.cpp).
constexpr int kRootIntervals = 2000;

// E[sqrt(max(0, X))] for X normal with mean and standard deviation sd
// (sd 0 gives sqrt(max(0, mean))): by composite Simpson's rule with
// intervals intervals (even, at least 2) over mean +/- 10 sd, taken in
// u = sqrt(x), where the integrand 2 u^2 phi((u^2 - mean) / sd) / sd is
// smooth, X below 0 counting as 0.
double ExpectedRoot(double mean, double sd, int intervals = kRootIntervals);

// The expected performance of a run of configuration, the mean of
// ObserveRun(configuration) over its noise: with each factor's setting
// normal around its level with SettingNoise's standard deviation,
// E[a'^2] + E[b'] + E[sqrt(max(0, c'))] + E[d'], that is
// A^2 + sd(A)^2 + B + ExpectedRoot(C, sd(C)) + D.
double TrueMean(const Configuration& configuration);

#endif  // DOE_SIM_TOOLS_TRUTH_H_
