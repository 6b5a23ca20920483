#include "truth.h"

#include <cmath>

double ExpectedRoot(double mean, double sd, int intervals) {
  if (!(sd > 0)) return std::sqrt(std::fmax(mean, 0.0));
  // Beyond 10 sd lies a share of about 1e-23 of X.
  const double low = std::fmax(mean - 10 * sd, 0.0);
  const double high = mean + 10 * sd;
  if (!(high > low)) return 0;
  const double pi = std::acos(-1.0);
  // The density of X at u^2, times d(u^2)/du = 2u, times sqrt(u^2) = u.
  const auto integrand = [mean, sd, pi](double u) {
    const double z = (u * u - mean) / sd;
    return 2 * u * u * std::exp(-0.5 * z * z) / (sd * std::sqrt(2 * pi));
  };
  const double from = std::sqrt(low);
  const double step = (std::sqrt(high) - from) / intervals;
  double sum = integrand(from) + integrand(from + intervals * step);
  for (int i = 1; i < intervals; ++i) {
    sum += (i % 2 == 1 ? 4 : 2) * integrand(from + i * step);
  }
  return sum * step / 3;
}

double TrueMean(const Configuration& configuration) {
  // As ObserveRun has it: ((a^2 + b) + sqrt(c)) + d at the noisy settings,
  // each term's expectation taken alone. A normal a' has E[a'^2] =
  // A^2 + sd^2; b' and d' are on average their levels.
  const double a = configuration[0];
  const double a_sd = SettingNoise(0);
  return ((a * a + a_sd * a_sd + configuration[1]) +
          ExpectedRoot(configuration[2], SettingNoise(2))) +
         configuration[3];
}
