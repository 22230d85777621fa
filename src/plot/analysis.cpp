// Peaks, crossings and integrals of a table.
#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "thermal.h"

bool drawable(double flux) { return std::isfinite(flux) && flux > flux_floor; }
bool usable_wavelength(double lambda) { return std::isfinite(lambda) && lambda > 0; }

double flux_of(const table_row& row, int curve) {
  switch (curve) {
    case curve_reflected: return row.reflected;
    case curve_fast: return row.e_fast;
    default: return row.e_slow;
  }
}

bool below_picture(const curve_summary& c) {
  return c.drawn > 0 && !(std::log10(c.peak_flux) > picture_floor_decade);
}

double stefan_boltzmann() {
  double p2 = std::numbers::pi * std::numbers::pi;
  double c2 = planck_c2 * planck_c2;
  return (p2 * p2 * planck_c1) / (15.0 * (c2 * c2));
}

namespace {

curve_summary summarize_curve(const spectrum_table& t, int curve) {
  curve_summary c;
  c.asterisks = t.asterisk_fields[static_cast<std::size_t>(curve) + 1];
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const table_row& row = t.rows[i];
    double v = flux_of(row, curve);
    if (std::isnan(v)) {
      ++c.nan;
    } else if (std::isinf(v)) {
      ++c.infinite;
    } else if (!(v > flux_floor)) {
      ++c.at_floor;
    } else if (!usable_wavelength(row.lambda)) {
      ++c.no_wavelength;
    } else {
      if (c.drawn == 0 || v > c.peak_flux) {
        c.peak_row = i;
        c.peak_lambda = row.lambda;
        c.peak_flux = v;
      }
      ++c.drawn;
    }
  }
  c.nan -= c.asterisks;  // asterisks were read as NaN
  if (c.drawn > 0) {
    auto left_out = [&](std::size_t row) {
      return !usable_wavelength(t.rows[row].lambda) || !std::isfinite(flux_of(t.rows[row], curve));
    };
    std::size_t first = 0, last = t.rows.size() - 1;
    while (!usable_wavelength(t.rows[first].lambda)) ++first;
    while (!usable_wavelength(t.rows[last].lambda)) --last;
    c.peak_at_edge = c.peak_row == first || c.peak_row == last;
    c.peak_by_gap = (c.peak_row > first && left_out(c.peak_row - 1)) ||
                    (c.peak_row < last && left_out(c.peak_row + 1));
  }
  return c;
}

// Where the two curves are both known, is the emitted one above? A value
// at the floor is known to be at most the floor: below a drawn value of the
// other curve, unknown against another floor value.
enum class side { unknown, below, above };

side side_of(const table_row& row, int curve) {
  double r = row.reflected, e = flux_of(row, curve);
  if (!usable_wavelength(row.lambda) || !std::isfinite(r) || !std::isfinite(e))
    return side::unknown;
  if (!drawable(r) && !drawable(e)) return side::unknown;
  return e > r ? side::above : side::below;
}

double log_at_least_floor(double v) { return std::log(std::max(v, flux_floor)); }

crossing find_crossing(const spectrum_table& t, const spectrum_summary& s, int curve) {
  crossing x;
  if (s.curves[static_cast<std::size_t>(curve)].drawn == 0) {
    x.kind = crossing_kind::no_emitted;
    return x;
  }
  if (s.curves[curve_reflected].drawn == 0) {
    x.kind = crossing_kind::no_reflected;
    return x;
  }
  // The last row where the sides were known: rows in between (NaN, a gap
  // in the wavelengths) do not hide a crossing, which then lies between the
  // known rows around them.
  side prev = side::unknown;
  std::size_t prev_row = 0;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    side now = side_of(t.rows[i], curve);
    if (now == side::unknown) continue;
    if (now == side::above && prev == side::unknown) {
      x.kind = crossing_kind::from_start;
      x.lambda = x.start_lambda = t.rows[i].lambda;
      x.above_at_start = true;
    }
    if (now == side::above && prev == side::below) {
      // Where log(e / r) passes zero, on log lambda.
      const table_row& a = t.rows[prev_row];
      const table_row& b = t.rows[i];
      double ra = log_at_least_floor(a.reflected), rb = log_at_least_floor(b.reflected);
      double da = log_at_least_floor(flux_of(a, curve)) - ra;
      double db = log_at_least_floor(flux_of(b, curve)) - rb;
      double f = da / (da - db);
      double la = std::log(a.lambda), lb = std::log(b.lambda);
      x.kind = crossing_kind::found;
      x.lambda = std::exp(la + (lb - la) * f);
      x.flux = std::exp(ra + (rb - ra) * f);
      return x;
    }
    prev = now;
    prev_row = i;
  }
  return x;
}

emitted_integral integrate(const spectrum_table& t, const spectrum_summary& s, int curve) {
  emitted_integral in;
  const curve_summary& c = s.curves[static_cast<std::size_t>(curve)];
  double temperature = curve == curve_fast ? t.t_fast : t.t_slow;
  if (c.drawn == 0) {
    in.kind = integral_kind::no_curve;
    return in;
  }
  if (c.nan + c.infinite + c.asterisks > 0) {
    in.kind = integral_kind::not_finite;
    return in;
  }
  if (s.wavelength_rows < 2) {
    in.kind = integral_kind::too_few_rows;
    return in;
  }
  // The trapezoid rule on lambda * flux over log lambda: exact for a power
  // law between rows, and the grid is even in log lambda.
  double sum = 0, prev_l = 0, prev_g = 0;
  bool first = true;
  for (const table_row& row : t.rows) {
    if (!usable_wavelength(row.lambda)) continue;
    double l = std::log(row.lambda);
    // Values at or below the floor stand for "too small": nothing.
    double v = flux_of(row, curve);
    double g = drawable(v) ? row.lambda * v : 0.0;
    if (!first) sum += (l - prev_l) * (g + prev_g) * 0.5;
    first = false;
    prev_l = l;
    prev_g = g;
  }
  in.flux = sum;
  if (!std::isfinite(temperature) || !(temperature > 0)) {
    in.kind = integral_kind::no_temperature;
    return in;
  }
  double t2 = temperature * temperature;
  in.sigma_t4 = stefan_boltzmann() * (t2 * t2);
  in.ratio = in.flux / in.sigma_t4;
  in.kind = integral_kind::found;
  return in;
}

}  // namespace

spectrum_summary summarize(const spectrum_table& t) {
  spectrum_summary s;
  s.rows = t.rows.size();
  for (const table_row& row : t.rows) {
    if (!usable_wavelength(row.lambda)) continue;
    if (s.wavelength_rows == 0 || row.lambda < s.lambda_min) s.lambda_min = row.lambda;
    if (s.wavelength_rows == 0 || row.lambda > s.lambda_max) s.lambda_max = row.lambda;
    ++s.wavelength_rows;
  }
  for (int c = 0; c < curve_count; ++c)
    s.curves[static_cast<std::size_t>(c)] = summarize_curve(t, c);
  for (int k = 0; k < 2; ++k) {
    s.crossings[static_cast<std::size_t>(k)] = find_crossing(t, s, curve_fast + k);
    s.integrals[static_cast<std::size_t>(k)] = integrate(t, s, curve_fast + k);
  }
  return s;
}
