// The simulated process: one noisy run of a configuration, and the noise
// source behind it.

#ifndef DOE_SIM_RUN_H_
#define DOE_SIM_RUN_H_

#include <array>
#include <cstdint>

// One level per control factor, in the order A, B, C, D.
using Configuration = std::array<double, 4>;

// Seeds the noise source from the calendar clock (the low 32 bits of its
// whole seconds). Runs started within the same second draw the same noise.
void SeedNoise();

// Seeds the noise source with seed. The same seed gives the same draws on
// every platform.
void SeedNoiseWith(std::uint32_t seed);

// Returns the next pseudo-random integer, uniform over 0 to 32767 inclusive.
int DrawUniform();

// Returns one standard normal deviate (mean 0, variance 1). Consumes an odd
// number of uniform draws, at least three.
double GaussRand();

// Returns the observed performance of one run of configuration, with fresh
// noise on each factor's setting. Consumes exactly four normal deviates,
// one per factor in the order A, B, C, D.
double ObserveRun(const Configuration& configuration);

// The standard deviation of the normal noise ObserveRun adds to the
// setting of factor (0 to 3, A to D) in each run: 0 for a factor that
// holds still.
double SettingNoise(int factor);

#endif  // DOE_SIM_RUN_H_
