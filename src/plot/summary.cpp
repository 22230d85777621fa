// The summary of a table: peaks, crossings and integrated emitted flux.
#include "summary.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "labels.h"
#include "thermal.h"

namespace {

const char* const rotator[2] = {"rotador rápido", "rotador lento"};
// CODATA 2018's sigma, beside the model's: the model's c1 and c2 rest on older
// values of h and k (its c2 is hc/k of 1986).
constexpr double standard_sigma = 5.670374419e-8;

// Wavelengths and fluxes in four significant digits, trailing zeros kept:
// enough to tell a row's peak from Wien's (up to 1.16 % apart) and to check
// against a hand calculation from the four digits of the temperatures.
constexpr int digits = 4;
// Integrals in six, beside sigma T^4: a table that misses a part in 1e5 of
// the spectrum shows there.
constexpr int integral_digits = 6;

std::string curve_line(const curve_summary& c, std::size_t rows, int curve) {
  if (c.drawn == 0) return "sin curva: " + missing_reason(c, rows);
  std::string out = "fila λ = " + wavelength_text(c.peak_lambda, digits) +
                    ", flujo = " + significant_text(c.peak_flux, digits) + " W m⁻² m⁻¹";
  // Values at the floor are the table's own way of saying "too small";
  // anything else left out is worth a word.
  if (c.peak_at_edge) out += " (en un extremo de la tabla: el pico puede quedar fuera)";
  if (c.peak_by_gap) out += " (junto a valores omitidos: el pico puede estar entre ellos)";
  if (below_picture(c)) out += " (por debajo de 1e-98: fuera del gráfico)";
  std::string odd = left_out(c);
  if (!odd.empty()) out += " (omitidos: " + odd + ")";
  if (c.wien_lambda > 0)
    out += "; Wien λ = " + wavelength_text(c.wien_lambda, digits) +
           (c.wien_off_table ? " (fuera de la tabla)" : "");
  else
    out += "; Wien no calculable (T = " + temperature_text(c.temperature) + " K)";
  if (curve == curve_reflected)
    out += " (la del Sol, T = " + shortest_text(c.temperature, 6) + " K)";
  return out;
}

std::string crossing_line(const crossing& x) {
  switch (x.kind) {
    case crossing_kind::found:
      return "λ = " + wavelength_text(x.lambda, digits) +
             (x.above_at_start
                  ? " (antes ya por encima al comienzo, λ = " +
                        wavelength_text(x.start_lambda, digits) + ", y luego por debajo)"
                  : "");
    case crossing_kind::from_start:
      return "ya por encima donde las curvas empiezan a compararse, λ = " +
             wavelength_text(x.lambda, digits);
    case crossing_kind::never: return "no supera a la reflejada en la tabla";
    case crossing_kind::no_emitted: return "sin cruce: falta la curva emitida";
    case crossing_kind::no_reflected: return "sin cruce: falta la curva reflejada";
  }
  return {};
}

std::string integral_line(const emitted_integral& in, double temperature) {
  switch (in.kind) {
    case integral_kind::found:
      // Within 1e-3 of sigma T^4, the table holds the whole emitted spectrum.
      return significant_text(in.flux, integral_digits) +
             " W m⁻², σT⁴ = " + significant_text(in.sigma_t4, integral_digits) +
             " W m⁻², cociente = " +
             (in.ratio > 0.001 && in.ratio < 1000 ? fixed_text(in.ratio, 6)
                                                  : number_text(in.ratio, 4)) +
             (std::fabs(in.ratio - 1) <= 1e-3 ? " (la tabla cubre el espectro)"
                                              : " (la tabla no cubre todo el espectro)");
    case integral_kind::no_curve: return "no calculable: falta la curva";
    case integral_kind::not_finite: return "no calculable: la columna tiene valores no finitos";
    case integral_kind::too_few_rows: return "no calculable: menos de dos filas";
    case integral_kind::no_temperature:
      return significant_text(in.flux, integral_digits) +
             " W m⁻², σT⁴ no calculable (T = " + temperature_text(temperature) + " K)";
  }
  return {};
}

// A table cut short and drawn all the same (--partial): where it stops.
std::string cut_line(const spectrum_table& t) {
  std::string next = std::to_string(t.rows.size() + 1);
  std::string last = t.rows.empty()
                         ? "ninguna fila entera"
                         : "la última fila entera es la " + std::to_string(t.rows.size()) +
                               ", λ = " + wavelength_text(t.rows.back().lambda, digits);
  switch (t.end) {
    case table_end::whole: break;
    case table_end::inside_row: return "el archivo termina dentro de la fila " + next + "; " + last;
    case table_end::no_line_end: return "a la fila " + next + " le falta el fin de línea; " + last;
    case table_end::short_of_grid:
      if (t.rows.empty()) return "la tabla no tiene filas";
      return "la tabla termina en la fila " + std::to_string(t.rows.size()) +
             ", λ = " + wavelength_text(t.rows.back().lambda, digits) +
             ", y no en el final de la malla (λ = " + wavelength_text(grid_last_lambda(), digits) +
             ")";
  }
  return {};
}

}  // namespace

std::string format_summary(const spectrum_table& t, const spectrum_summary& s) {
  std::string out = run_text(s) + "\n";
  if (s.run.inside_sun)
    out += "aviso: " + std::string(inside_sun_text()) + ": la distancia es menor que su radio, " +
           significant_text(solar_radius_au, digits) + " UA\n";
  if (t.end != table_end::whole)
    out += "aviso: tabla incompleta, dibujada con --partial: " + cut_line(t) + "\n";
  out += "filas: " + std::to_string(s.rows);
  if (s.wavelength_rows > 0)
    out += ", λ de " + wavelength_text(s.lambda_min, digits) + " a " +
           wavelength_text(s.lambda_max, digits);
  out += "\ntemperaturas: " + std::string(rotator[0]) + " " + temperature_text(t.t_fast) + " K, " +
         rotator[1] + " " + temperature_text(t.t_slow) + " K\n";
  out +=
      "pico de cada curva: «fila», la fila de la tabla de mayor valor; «Wien», el máximo "
      "continuo, λ = b/T con b = " +
      significant_text(wien_b() * 1e6, 7) + " µm K\n";
  for (int c = 0; c < curve_count; ++c)
    out += "  " + std::string(curve_name(c)) + ": " +
           curve_line(s.curves[static_cast<std::size_t>(c)], s.rows, c) + "\n";
  out +=
      "cruce, donde la emitida supera a la reflejada (de la tabla: en la cúbica por las cuatro "
      "filas que lo rodean, que da su λ con un error relativo de unos 1e-8):\n";
  // Not what a telescope sees: flux per unit area of each surface.
  out +=
      "  compara la luz solar reflejada por una superficie de cara al Sol con lo que emite "
      "cada m² de toda la superficie (rotador rápido) o del lado de día (rotador lento); "
      "no es lo que vería un telescopio\n";
  for (int k = 0; k < 2; ++k)
    out += "  " + std::string(rotator[k]) + ": " +
           crossing_line(s.crossings[static_cast<std::size_t>(k)]) + "\n";
  out +=
      "flujo emitido integrado sobre la tabla, frente a σT⁴ con el σ del modelo, "
      "π⁴c₁/(15c₂⁴) = " +
      significant_text(stefan_boltzmann(), 7) + " W m⁻² K⁻⁴ (el valor estándar es " +
      significant_text(standard_sigma, 7) + "):\n";
  for (int k = 0; k < 2; ++k)
    out += "  " + std::string(rotator[k]) + ": " +
           integral_line(s.integrals[static_cast<std::size_t>(k)], k == 0 ? t.t_fast : t.t_slow) +
           "\n";
  return out;
}

namespace {

// A value that cannot be computed, in a table of runs.
const std::string no_value = "—";

// Columns of text lined up on their characters, not their bytes: the
// headings hold á and λ.
std::size_t characters(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

}  // namespace

std::string table_text(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], characters(row[i]));
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line = " ";
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += " " + row[i];
      if (i + 1 < row.size()) line += std::string(width[i] - characters(row[i]) + 1, ' ');
    }
    out += line + "\n";
  }
  return out;
}

const char* const figure_columns[6] = {"T rápido (K)", "T lento (K)",  "Wien rápido",
                                       "Wien lento",   "cruce rápido", "cruce lento"};

std::vector<std::string> figures_text(const run_figures& f) {
  std::vector<std::string> cells = {temperature_text(f.t_fast), temperature_text(f.t_slow)};
  for (std::size_t k = 0; k < 2; ++k)
    cells.push_back(f.has_wien[k] ? wavelength_text(f.wien[k], digits) : no_value);
  for (std::size_t k = 0; k < 2; ++k)
    cells.push_back(!f.has_crossing[k] ? no_value
                                       : (f.crossing_before[k] ? "≤ " : "") +
                                             wavelength_text(f.crossing[k], digits));
  return cells;
}

std::string format_comparison(const std::vector<named_run>& runs) {
  std::vector<std::vector<std::string>> rows = {{"archivo", "albedo", "distancia (UA)"}};
  rows[0].insert(rows[0].end(), std::begin(figure_columns), std::end(figure_columns));
  for (const named_run& r : runs) {
    run_figures f = figures_of(*r.table, *r.summary);
    std::vector<std::string> row = {r.file, f.has_run ? shortest_text(f.albedo, 6) : no_value,
                                    f.has_run ? shortest_text(f.distance, 6) : no_value};
    std::vector<std::string> rest = figures_text(f);
    row.insert(row.end(), rest.begin(), rest.end());
    rows.push_back(std::move(row));
  }
  bool gaps = std::any_of(rows.begin() + 1, rows.end(), [&](const std::vector<std::string>& row) {
    return std::find(row.begin(), row.end(), no_value) != row.end();
  });
  return "comparación de " + std::to_string(runs.size()) +
         " corridas (Wien: el máximo continuo, b/T" +
         (gaps ? "; —: no calculable, el bloque de la corrida dice por qué" : "") + "):\n" +
         table_text(rows);
}

std::string format_summaries(const std::vector<named_run>& runs) {
  if (runs.size() == 1) return format_summary(*runs[0].table, *runs[0].summary) + runs[0].extra;
  std::string out;
  for (const named_run& r : runs) {
    std::string block = format_summary(*r.table, *r.summary) + r.extra;
    // The file, after the line that names the run.
    block.insert(block.find('\n') + 1, "archivo: " + r.file + "\n");
    out += block + "\n";
  }
  return out + format_comparison(runs);
}

namespace {

// A cell's text as text, whatever it holds (a catalogue's kind, a name, a
// typed value): HTML's <, > and & as entities, so that no tag reaches a
// page that renders the table; a backslash before what Markdown would take
// for a column, emphasis, code or a link, and before a backslash, which
// would otherwise take the next one's place. A line end would end the
// table's line: a blank in its place.
std::string markdown_cell(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\\':
      case '|':
      case '*':
      case '_':
      case '`':
      case '[':
        out += '\\';
        out += c;
        break;
      case '\n':
      case '\r': out += ' '; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string format_runs_md(const std::vector<listed_run>& runs,
                           const std::vector<std::string>& extra_headings) {
  std::vector<std::string> heading = {"nombre", "albedo", "distancia (UA)"};
  heading.insert(heading.end(), std::begin(figure_columns), std::end(figure_columns));
  heading.insert(heading.end(), extra_headings.begin(), extra_headings.end());
  heading.insert(heading.end(), {"estado", "carpeta"});
  // Text columns to the left, numbers to the right.
  std::string out = "|", rule = "|";
  for (std::size_t k = 0; k < heading.size(); ++k) {
    out += " " + markdown_cell(heading[k]) + " |";
    bool text = k < 3 || k + 2 >= heading.size() ||
                (k >= 3 + std::size(figure_columns) &&
                 extra_headings[k - 3 - std::size(figure_columns)].starts_with("tipo"));
    rule += text ? "---|" : "---:|";
  }
  out += "\n" + rule + "\n";
  for (const listed_run& r : runs) {
    std::vector<std::string> row = {r.name, r.albedo, r.distance};
    if (r.figures) {
      std::vector<std::string> cells = figures_text(*r.figures);
      row.insert(row.end(), cells.begin(), cells.end());
    } else {
      row.insert(row.end(), std::size(figure_columns), no_value);
    }
    for (std::size_t k = 0; k < extra_headings.size(); ++k)
      row.push_back(k < r.extra.size() && !r.extra[k].empty() ? r.extra[k] : no_value);
    row.insert(row.end(), {r.state, r.folder});
    out += "|";
    for (const std::string& c : row) out += " " + markdown_cell(c) + " |";
    out += "\n";
  }
  return out;
}
