#include "run.h"

#include <cmath>
#include <ctime>
#include <random>

namespace {

// How far each factor's setting strays from its level in a run: the
// standard deviation of its noise, in the order A, B, C, D. B holds still.
const double noise[4] = {0.67, 0, 3.25, 0.37};

// The Mersenne Twister's output is fixed by the C++ standard, so a seed
// means the same draws whatever library the program is built with.
std::mt19937 engine;

}  // namespace

void SeedNoise() {
  // Conversion to an unsigned 32-bit value keeps the low 32 bits.
  SeedNoiseWith(static_cast<std::uint32_t>(std::time(nullptr)));
}

void SeedNoiseWith(std::uint32_t seed) { engine.seed(seed); }

int DrawUniform() {
  // The top 15 of the engine's 32 bits.
  return static_cast<int>(engine() >> 17);
}

double GaussRand() {
  // Polar method: a point drawn uniformly from the square, kept once it
  // falls within the unit circle (its rim included).
  double w1;
  double w2;
  double s;
  do {
    const double u1 = DrawUniform() / 32767.0;
    const double u2 = DrawUniform() / 32767.0;
    w1 = 2.0 * u1 - 1.0;
    w2 = 2.0 * u2 - 1.0;
    s = w1 * w1 + w2 * w2;
  } while (s > 1.0);
  // s is never 0: no whole-number draw lands exactly mid-range.
  const double f = std::sqrt((-2.0 * std::log(s)) / s);
  w1 *= f;
  w2 *= f;
  // The pair gives two independent deviates; one more draw picks which.
  return DrawUniform() / 32767.0 < 0.5 ? w1 : w2;
}

double ObserveRun(const Configuration& configuration) {
  double setting[4];
  for (int factor = 0; factor < 4; ++factor) {
    setting[factor] = configuration[factor] + noise[factor] * GaussRand();
  }
  const double a = setting[0];
  const double b = setting[1];
  const double c = setting[2] < 0.0 ? 0.0 : setting[2];
  const double d = setting[3];
  return ((a * a + b) + std::sqrt(c)) + d;
}

double SettingNoise(int factor) { return noise[factor]; }
