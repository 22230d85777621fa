// Equilibrium temperatures and the reflected and emitted spectral fluxes.
#include "thermal.h"

#include <cmath>

namespace {

constexpr double fast_factor = static_cast<double>(0.25f);
constexpr double slow_factor = static_cast<double>(0.5f);
constexpr double grid_base = static_cast<double>(10.0f);

// Values below the floor are written as the floor. An ordered comparison:
// NaN stays NaN, and zeros and negatives are floored.
double floored(double v) { return v < flux_floor ? flux_floor : v; }

}  // namespace

temperatures equilibrium_temperatures(double albedo, double distance) {
  double a = 1.0 - albedo;
  double t0 = std::sqrt(solar_radius_au / distance) * solar_temperature;
  return {std::pow(a * fast_factor, fast_factor) * t0, std::pow(a * slow_factor, fast_factor) * t0};
}

spectrum_values spectrum_row(double x, double albedo, double distance, double t_fast,
                             double t_slow) {
  double lambda = std::pow(grid_base, x) * lambda_unit;
  double s = lambda * lambda;
  double lambda5 = s * (lambda * s);
  double p = planck_c1 / lambda5;
  // exp(u) - 1 as the literal difference: the table's long-wavelength digits
  // depend on it.
  double u_fast = (planck_c2 / t_fast) / lambda;
  double e_fast = p / (std::exp(u_fast) - 1.0);
  double u_slow = (planck_c2 / t_slow) / lambda;
  double e_slow = p / (std::exp(u_slow) - 1.0);
  double q = solar_radius_au / distance;
  double f = ((p * albedo) * (q * q)) / (std::exp(solar_c3 / lambda) - 1.0);
  return {lambda, floored(f), floored(e_fast), floored(e_slow)};
}
