// What a table says: each curve's peak, where the emitted curves overtake
// the reflected one, and the emitted flux integrated over the table.
#pragma once

#include <array>
#include <cstddef>

#include "table.h"

enum curve_id { curve_reflected, curve_fast, curve_slow };
inline constexpr int curve_count = 3;

// A value is drawn when it is finite and above the table's floor (1e-99),
// on a row whose wavelength is finite and positive.
bool drawable(double flux);
bool usable_wavelength(double lambda);
double flux_of(const table_row& row, int curve);

struct curve_summary {
  std::size_t drawn = 0;  // values on the curve
  std::size_t at_floor = 0, nan = 0, infinite = 0, asterisks = 0, no_wavelength = 0;
  std::size_t peak_row = 0;  // when drawn > 0
  double peak_lambda = 0;
  double peak_flux = 0;
  // Where the true peak may lie elsewhere: on the first or last row, or
  // beside values left out (NaN, infinities, asterisks, no wavelength).
  bool peak_at_edge = false;
  bool peak_by_gap = false;
};

// The lowest flux the picture's axis reaches: a decade above the table's
// floor, so that the floor never shows. A curve whose peak is not above it
// is drawn but cannot be seen.
inline constexpr int picture_floor_decade = -98;
bool below_picture(const curve_summary& c);

enum class crossing_kind {
  found,         // rises above the reflected curve at `lambda`
  from_start,    // already above where the two first meet, at `lambda`
  never,         // stays at or below the reflected curve
  no_emitted,    // the emitted curve is missing
  no_reflected,  // the reflected curve is missing
};

struct crossing {
  crossing_kind kind = crossing_kind::never;
  double lambda = 0;  // m
  double flux = 0;    // where the curves meet (found only)
  // Found after the emitted curve was above at the start, then dipped.
  bool above_at_start = false;
  double start_lambda = 0;
};

enum class integral_kind { found, no_curve, not_finite, too_few_rows, no_temperature };

struct emitted_integral {
  integral_kind kind = integral_kind::no_curve;
  double flux = 0;      // W m^-2, over the table's wavelengths
  double sigma_t4 = 0;  // W m^-2
  double ratio = 0;
};

struct spectrum_summary {
  std::size_t rows = 0;
  std::size_t wavelength_rows = 0;  // rows with a usable wavelength
  double lambda_min = 0, lambda_max = 0;
  std::array<curve_summary, curve_count> curves;
  std::array<crossing, 2> crossings;  // fast, slow
  std::array<emitted_integral, 2> integrals;
};

// The Stefan-Boltzmann constant from the model's radiation constants,
// pi^4 c1 / (15 c2^4), so that a complete table integrates to sigma T^4.
double stefan_boltzmann();

spectrum_summary summarize(const spectrum_table& t);
