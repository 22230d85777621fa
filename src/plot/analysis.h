// What a table says: each curve's peak, where the emitted curves overtake
// the reflected one, and the emitted flux integrated over the table.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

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
  // The curve's temperature (the Sun's for the reflected one) and Wien's
  // continuous maximum b / T, which the grid's rows miss by up to half a
  // step (1.16 %); 0 where the temperature is not finite and positive.
  double temperature = 0;
  double wien_lambda = 0;
  // Where the drawn curve passes Wien's wavelength: the line between the
  // rows around it, on the picture's log-log axes. Not on the curve where
  // b / T lies beyond the table's rows (a curve whose peak is off the
  // table), or where those rows are not drawn.
  bool wien_on_curve = false;
  double wien_flux = 0;
  // b / T before the table's first wavelength or past its last.
  bool wien_off_table = false;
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

// The run that made a table, from the table's own numbers: the fast
// rotator's temperature gives u = (1 - A) / d^2, the largest reflected value
// v = A / d^2; then d = 1 / sqrt(u + v) and A = v / (u + v).
enum class run_kind {
  found,
  nan_temperature,       // the fast rotator's temperature is NaN
  infinite_temperature,  // or infinite
  negative_temperature,
  no_reflected,     // no reflected value, and not every one at the floor
  nothing_to_read,  // temperature 0 and every reflected value at the floor
  out_of_range,     // u or v is not a finite double
  // Every reflected value at the floor, where the temperature leaves room
  // for an albedo that would have floored it all the same: far from the
  // Sun, any albedo reflects less than the floor.
  floor_hides_albedo,
};

struct run_parameters {
  run_kind kind = run_kind::nan_temperature;
  double albedo = 0;
  double distance = 0;  // AU
  // Every reflected value at the floor: albedo 0, the distance from the
  // temperature alone.
  bool albedo_from_floor = false;
  // Temperature 0: albedo 1, the distance from the reflected flux alone.
  bool distance_from_reflected = false;
  // Closer to the Sun's centre than its radius: no body is there.
  bool inside_sun = false;
};

struct spectrum_summary {
  std::size_t rows = 0;
  std::size_t wavelength_rows = 0;  // rows with a usable wavelength
  double lambda_min = 0, lambda_max = 0;
  std::array<curve_summary, curve_count> curves;
  std::array<crossing, 2> crossings;  // fast, slow
  std::array<emitted_integral, 2> integrals;
  run_parameters run;
};

// The Stefan-Boltzmann constant from the model's radiation constants,
// pi^4 c1 / (15 c2^4), so that a complete table integrates to sigma T^4.
double stefan_boltzmann();

// x of Wien's law, the root of x = 5 (1 - exp(-x)): B(lambda, T) peaks at
// lambda = b / T with b = planck_c2 / wien_x.
inline constexpr double wien_x = 4.965114231744276;
double wien_b();  // m K

run_parameters recover_run(const spectrum_table& t, const spectrum_summary& s);

// The model's temperatures for an albedo and a distance (AU), from its
// constants: t_fast = (0.25 (1 - A))^0.25 sqrt(R / d) T_sun, t_slow with 0.5.
struct model_temperatures {
  double t_fast, t_slow;
};
model_temperatures temperatures_of(double albedo, double distance);

// The largest reflected value the model gives an albedo and a distance (AU)
// on the table's rows, at their wavelengths as the table writes them, before
// it is floored: 0 for albedo 0.
double reflected_peak_of(const spectrum_table& t, double albedo, double distance);

spectrum_summary summarize(const spectrum_table& t);

// One of several runs drawn or compared together: its table, its summary
// and the name of its file as messages show it, which names the run where
// the table cannot.
struct named_run {
  const spectrum_table* table;
  const spectrum_summary* summary;
  std::string file;
  std::string extra = {};  // lines the summary adds to its block: a body's ladder
};

// What the comparison of runs sets side by side, one row a run. A value
// that does not apply is not there (its `has_` flag false): the run's
// block in the summary says why.
struct run_figures {
  bool has_run = false;  // albedo and distance recovered
  double albedo = 0, distance = 0;
  double t_fast = 0, t_slow = 0;
  std::array<bool, 2> has_wien{};  // fast, slow
  std::array<double, 2> wien{};    // m
  std::array<bool, 2> has_crossing{};
  std::array<double, 2> crossing{};  // m, where the emitted curve first rises above
  // Already above where the curves are first compared, at `crossing`:
  // the crossing lies at or before it.
  std::array<bool, 2> crossing_before{};
};

run_figures figures_of(const spectrum_table& t, const spectrum_summary& s);

// A run of a sweep as its tables list it: its name, its pair as it was
// given, what became of it (hecha, fallida, no corrida), its folder, and its
// figures once it is done.
struct listed_run {
  std::string name, albedo, distance, state, folder;
  const run_figures* figures = nullptr;
  // Cells of the columns a sweep adds before its state: the temperature
  // observed on a body, and how far the run's lie from it. Numbers are
  // written with a point; a CSV gives them its decimal mark.
  std::vector<std::string> extra = {};
};
