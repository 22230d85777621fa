// The thermal model: equilibrium temperatures and one row of the spectral
// table. Pure arithmetic, in double precision, in the order written.
#pragma once

struct temperatures {
  double t_fast;
  double t_slow;
};

struct spectrum_values {
  double lambda;     // wavelength, m
  double reflected;  // reflected sunlight, W m^-2 m^-1, floored
  double e_fast;     // emitted by a fast rotator, floored
  double e_slow;     // emitted by a slow rotator, floored
};

// Radius of the Sun in AU (6.96e8 m / 1.496e11 m) as single precision,
// widened exactly: 0.004652406554669142, not 0.0046524066.
inline constexpr double solar_radius_au = static_cast<double>(0.0046524066f);
inline constexpr double solar_temperature = static_cast<double>(5780.0f);
inline constexpr double log_step = 0.01;
inline constexpr double lambda_unit = 1e-8;
inline constexpr double planck_c1 = 3.741774809534213e-16;  // 2 pi h c^2, W m^2
inline constexpr double planck_c2 = 0.014387686603333909;   // h c / k, m K
inline constexpr double solar_c3 = 2.4892191355248977e-06;  // planck_c2 / 5780, m
inline constexpr double flux_floor = 1e-99;
inline constexpr int row_count = 1000;

temperatures equilibrium_temperatures(double albedo, double distance);
spectrum_values spectrum_row(double x, double albedo, double distance, double t_fast,
                             double t_slow);
