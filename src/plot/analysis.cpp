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

double wien_b() { return planck_c2 / wien_x; }

namespace {

curve_summary summarize_curve(const spectrum_table& t, int curve) {
  curve_summary c;
  c.temperature = curve == curve_reflected ? solar_temperature
                  : curve == curve_fast    ? t.t_fast
                                           : t.t_slow;
  if (std::isfinite(c.temperature) && c.temperature > 0) c.wien_lambda = wien_b() / c.temperature;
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
  if (c.wien_lambda > 0) {
    // The rows increase in wavelength: the first at or past b / T, and the
    // one before it.
    auto past =
        std::lower_bound(t.rows.begin(), t.rows.end(), c.wien_lambda,
                         [](const table_row& r, double lambda) { return r.lambda < lambda; });
    if (past != t.rows.end() && past != t.rows.begin()) {
      const table_row &a = *(past - 1), &b = *past;
      double fa = flux_of(a, curve), fb = flux_of(b, curve);
      if (usable_wavelength(a.lambda) && drawable(fa) && drawable(fb) && b.lambda > a.lambda) {
        double f = (std::log(c.wien_lambda) - std::log(a.lambda)) /
                   (std::log(b.lambda) - std::log(a.lambda));
        c.wien_flux = std::exp(std::log(fa) + (std::log(fb) - std::log(fa)) * f);
        c.wien_on_curve = true;
      }
    }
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

bool both_drawn(const table_row& row, int curve) {
  return usable_wavelength(row.lambda) && drawable(row.reflected) && drawable(flux_of(row, curve));
}

// The cubic through four points (xs, ys), at x.
double cubic_at(const double (&xs)[4], const double (&ys)[4], double x) {
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    double w = ys[i];
    for (int j = 0; j < 4; ++j)
      if (j != i) w *= (x - xs[j]) / (xs[i] - xs[j]);
    sum += w;
  }
  return sum;
}

// Where log(e / r) passes zero, on log lambda, between row a (emitted at or
// below) and row b (above). With both curves drawn on the rows around them
// too, on the cubic through those four rows: the curves bend, and on this
// grid a straight line between two rows is off by up to 1e-4 of lambda, the
// cubic by about 1e-8. Else on the straight line between a and b.
void locate_crossing(const spectrum_table& t, std::size_t a, std::size_t b, int curve,
                     crossing& x) {
  x.kind = crossing_kind::found;
  double ls[4], ds[4], rs[4];
  auto take = [&](int k, std::size_t row) {
    const table_row& r = t.rows[row];
    ls[k] = std::log(r.lambda);
    rs[k] = log_at_least_floor(r.reflected);
    ds[k] = log_at_least_floor(flux_of(r, curve)) - rs[k];
  };
  take(1, a);
  take(2, b);
  bool cubic = b == a + 1 && a > 0 && b + 1 < t.rows.size();
  for (std::size_t row = a - (cubic ? 1 : 0); cubic && row <= b + 1; ++row)
    cubic = both_drawn(t.rows[row], curve);
  if (cubic) {
    take(0, a - 1);
    take(3, b + 1);
    // Wavelengths increase, but their logarithms may meet.
    cubic = ls[0] < ls[1] && ls[1] < ls[2] && ls[2] < ls[3];
  }
  if (!cubic) {
    double f = ds[1] / (ds[1] - ds[2]);
    x.lambda = std::exp(ls[1] + (ls[2] - ls[1]) * f);
    x.flux = std::exp(rs[1] + (rs[2] - rs[1]) * f);
    return;
  }
  // The cubic is ds[1] <= 0 at ls[1] and ds[2] > 0 at ls[2], exactly: halve
  // the interval until its ends are neighbouring doubles.
  double lo = ls[1], hi = ls[2];
  for (;;) {
    double mid = lo + (hi - lo) * 0.5;
    if (!(mid > lo && mid < hi)) break;
    (cubic_at(ls, ds, mid) > 0 ? hi : lo) = mid;
  }
  x.lambda = std::exp(lo);
  x.flux = std::exp(cubic_at(ls, rs, lo));
}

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
      locate_crossing(t, prev_row, i, curve, x);
      return x;
    }
    prev = now;
    prev_row = i;
  }
  return x;
}

// Both emitted curves' integrals, in one pass over the rows.
std::array<emitted_integral, 2> integrate(const spectrum_table& t, const spectrum_summary& s) {
  std::array<emitted_integral, 2> in;
  std::array<bool, 2> summed{};
  for (std::size_t k = 0; k < 2; ++k) {
    const curve_summary& c = s.curves[curve_fast + k];
    if (c.drawn == 0) {
      in[k].kind = integral_kind::no_curve;
    } else if (c.nan + c.infinite + c.asterisks > 0) {
      in[k].kind = integral_kind::not_finite;
    } else if (s.wavelength_rows < 2) {
      in[k].kind = integral_kind::too_few_rows;
    } else {
      summed[k] = true;
    }
  }
  if (!summed[0] && !summed[1]) return in;
  // The trapezoid rule on lambda * flux over log lambda: exact for a power
  // law between rows, and the grid is even in log lambda.
  std::array<double, 2> sum{}, prev_g{};
  double prev_l = 0;
  bool first = true;
  for (const table_row& row : t.rows) {
    if (!usable_wavelength(row.lambda)) continue;
    double l = std::log(row.lambda);
    for (std::size_t k = 0; k < 2; ++k) {
      if (!summed[k]) continue;
      // Values at or below the floor stand for "too small": nothing.
      double v = flux_of(row, curve_fast + static_cast<int>(k));
      double g = drawable(v) ? row.lambda * v : 0.0;
      if (!first) sum[k] += (l - prev_l) * (g + prev_g[k]) * 0.5;
      prev_g[k] = g;
    }
    first = false;
    prev_l = l;
  }
  for (std::size_t k = 0; k < 2; ++k) {
    if (!summed[k]) continue;
    in[k].flux = sum[k];
    double temperature = k == 0 ? t.t_fast : t.t_slow;
    if (!std::isfinite(temperature) || !(temperature > 0)) {
      in[k].kind = integral_kind::no_temperature;
      continue;
    }
    double t2 = temperature * temperature;
    in[k].sigma_t4 = stefan_boltzmann() * (t2 * t2);
    in[k].ratio = in[k].flux / in[k].sigma_t4;
    in[k].kind = integral_kind::found;
  }
  return in;
}

}  // namespace

run_parameters recover_run(const spectrum_table& t, const spectrum_summary& s) {
  run_parameters run;
  double tf = t.t_fast;
  if (std::isnan(tf)) return run;
  if (std::isinf(tf)) {
    run.kind = run_kind::infinite_temperature;
    return run;
  }
  if (tf < 0) {
    run.kind = run_kind::negative_temperature;
    return run;
  }
  // equilibrium_temperatures: t_fast = (0.25 (1 - A))^0.25 sqrt(R / d) T_sun
  // (0.25, the fast rotator's factor), so t_fast^4 = 0.25 (1 - A) R^2 T_sun^4 / d^2.
  double q = tf / solar_temperature;
  double q2 = q * q;
  double u = (q2 * q2) / (0.25 * (solar_radius_au * solar_radius_au));
  // spectrum_row: f = ((c1 / lambda^5) A (R / d)^2) / (exp(c3 / lambda) - 1).
  // Of the rows written to ten digits, the largest value's is the surest:
  // at the peak f does not change with lambda, so the wavelength's rounding
  // does not reach it (on the first rows it comes back some 240 times over).
  const curve_summary& c = s.curves[curve_reflected];
  double v = 0;
  if (c.drawn > 0) {
    double lambda = c.peak_lambda;
    double sq = lambda * lambda;
    double p = planck_c1 / (sq * (lambda * sq));
    v = (c.peak_flux * (std::exp(solar_c3 / lambda) - 1.0)) /
        (p * (solar_radius_au * solar_radius_au));
  } else if (s.rows > 0 && c.at_floor == s.rows) {
    // Albedo 0 only if no albedo the digits could show would have reflected
    // more than the floor at the distance the temperature then gives: with
    // (R/d)^2 = t_fast^4 / (0.25 (1 - A) T_sun^4), every row's reflected
    // value is K A / (1 - A), K the largest of p q^2 / (exp(c3 / lambda) - 1)
    // over the rows for A / (1 - A) = 1.
    double k = 0;
    for (const table_row& row : t.rows) {
      if (!usable_wavelength(row.lambda)) continue;
      double sq = row.lambda * row.lambda;
      double p = planck_c1 / (sq * (row.lambda * sq));
      k = std::max(k, p / (std::exp(solar_c3 / row.lambda) - 1.0));
    }
    double q4 = (q2 * q2) / 0.25;
    double ratio = flux_floor / (k * q4);  // the largest A / (1 - A) that stays floored
    if (tf > 0 && !(ratio / (1 + ratio) < 1e-10)) {
      run.kind = run_kind::floor_hides_albedo;
      return run;
    }
    run.albedo_from_floor = true;
  } else {
    run.kind = run_kind::no_reflected;
    return run;
  }
  if (!std::isfinite(u) || !std::isfinite(v)) {
    run.kind = run_kind::out_of_range;
    return run;
  }
  if (u == 0 && v == 0) {
    run.kind = run_kind::nothing_to_read;
    return run;
  }
  run.distance_from_reflected = u == 0;
  run.kind = run_kind::found;
  run.distance = 1.0 / std::sqrt(u + v);
  run.albedo = v / (u + v);
  run.inside_sun = run.distance < solar_radius_au;
  return run;
}

model_temperatures temperatures_of(double albedo, double distance) {
  // As the model computes them, from the same constants.
  const double fast = static_cast<double>(0.25f), slow = static_cast<double>(0.5f);
  double a = 1.0 - albedo;
  double t0 = std::sqrt(solar_radius_au / distance) * solar_temperature;
  return {std::pow(a * fast, fast) * t0, std::pow(a * slow, fast) * t0};
}

double reflected_peak_of(const spectrum_table& t, double albedo, double distance) {
  // As spectrum_row computes it, in its order.
  double q = solar_radius_au / distance, peak = 0;
  for (const table_row& row : t.rows) {
    if (!usable_wavelength(row.lambda)) continue;
    double sq = row.lambda * row.lambda;
    double p = planck_c1 / (sq * (row.lambda * sq));
    double f = ((p * albedo) * (q * q)) / (std::exp(solar_c3 / row.lambda) - 1.0);
    if (f > peak) peak = f;
  }
  return peak;
}

spectrum_summary summarize(const spectrum_table& t) {
  spectrum_summary s;
  s.rows = t.rows.size();
  for (const table_row& row : t.rows) {
    if (!usable_wavelength(row.lambda)) continue;
    if (s.wavelength_rows == 0 || row.lambda < s.lambda_min) s.lambda_min = row.lambda;
    if (s.wavelength_rows == 0 || row.lambda > s.lambda_max) s.lambda_max = row.lambda;
    ++s.wavelength_rows;
  }
  for (int c = 0; c < curve_count; ++c) {
    curve_summary& cs = s.curves[static_cast<std::size_t>(c)];
    cs = summarize_curve(t, c);
    cs.wien_off_table =
        cs.wien_lambda > 0 &&
        (s.wavelength_rows == 0 || cs.wien_lambda < s.lambda_min || cs.wien_lambda > s.lambda_max);
  }
  for (int k = 0; k < 2; ++k)
    s.crossings[static_cast<std::size_t>(k)] = find_crossing(t, s, curve_fast + k);
  s.integrals = integrate(t, s);
  s.run = recover_run(t, s);
  return s;
}

run_figures figures_of(const spectrum_table& t, const spectrum_summary& s) {
  run_figures f;
  f.has_run = s.run.kind == run_kind::found;
  f.albedo = s.run.albedo;
  f.distance = s.run.distance;
  f.t_fast = t.t_fast;
  f.t_slow = t.t_slow;
  for (std::size_t k = 0; k < 2; ++k) {
    const curve_summary& c = s.curves[curve_fast + k];
    f.has_wien[k] = c.wien_lambda > 0;
    f.wien[k] = c.wien_lambda;
    const crossing& x = s.crossings[k];
    f.has_crossing[k] = x.kind == crossing_kind::found || x.kind == crossing_kind::from_start;
    f.crossing_before[k] = x.kind == crossing_kind::from_start;
    f.crossing[k] = x.lambda;
  }
  return f;
}
