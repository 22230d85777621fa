// The summary of a table: peaks, crossings and integrated emitted flux.
#include "summary.h"

#include <cmath>

#include "labels.h"

namespace {

const char* const rotator[2] = {"rotador rápido", "rotador lento"};

std::string curve_line(const curve_summary& c, std::size_t rows) {
  if (c.drawn == 0) return "sin curva: " + missing_reason(c, rows);
  std::string out = "λ = " + micrometres(c.peak_lambda, 4) +
                    " µm, flujo = " + number_text(c.peak_flux, 4) + " W m⁻² m⁻¹";
  // Values at the floor are the table's own way of saying "too small";
  // anything else left out is worth a word.
  if (c.peak_at_edge) out += " (en un extremo de la tabla: el pico puede quedar fuera)";
  if (c.peak_by_gap) out += " (junto a valores omitidos: el pico puede estar entre ellos)";
  if (below_picture(c)) out += " (por debajo de 1e-98: fuera del gráfico)";
  std::string odd = left_out(c);
  if (!odd.empty()) out += " (omitidos: " + odd + ")";
  return out;
}

std::string crossing_line(const crossing& x) {
  switch (x.kind) {
    case crossing_kind::found:
      return "λ = " + micrometres(x.lambda, 3) + " µm" +
             (x.above_at_start ? " (antes ya por encima al comienzo, λ = " +
                                     micrometres(x.start_lambda, 3) + " µm, y luego por debajo)"
                               : "");
    case crossing_kind::from_start:
      return "ya por encima donde las curvas empiezan a compararse, λ = " +
             micrometres(x.lambda, 3) + " µm";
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
      return number_text(in.flux, 6) + " W m⁻², σT⁴ = " + number_text(in.sigma_t4, 6) +
             " W m⁻², cociente = " +
             (in.ratio > 0.001 && in.ratio < 1000 ? fixed_text(in.ratio, 6)
                                                  : number_text(in.ratio, 4)) +
             (std::fabs(in.ratio - 1) <= 1e-3 ? " (la tabla cubre el espectro)"
                                              : " (la tabla no cubre todo el espectro)");
    case integral_kind::no_curve: return "no calculable: falta la curva";
    case integral_kind::not_finite: return "no calculable: la columna tiene valores no finitos";
    case integral_kind::too_few_rows: return "no calculable: menos de dos filas";
    case integral_kind::no_temperature:
      return number_text(in.flux, 6) +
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
                               ", λ = " + micrometres(t.rows.back().lambda, 4) + " µm";
  switch (t.end) {
    case table_end::whole: break;
    case table_end::inside_row: return "el archivo termina dentro de la fila " + next + "; " + last;
    case table_end::no_line_end: return "a la fila " + next + " le falta el fin de línea; " + last;
    case table_end::short_of_grid:
      if (t.rows.empty()) return "la tabla no tiene filas";
      return "la tabla termina en la fila " + std::to_string(t.rows.size()) +
             ", λ = " + micrometres(t.rows.back().lambda, 4) +
             " µm, y no en el final de la malla (λ = " + micrometres(grid_last_lambda(), 4) +
             " µm)";
  }
  return {};
}

}  // namespace

std::string format_summary(const spectrum_table& t, const spectrum_summary& s) {
  std::string out;
  if (t.end != table_end::whole)
    out += "aviso: tabla incompleta, dibujada con --partial: " + cut_line(t) + "\n";
  out += "filas: " + std::to_string(s.rows);
  if (s.wavelength_rows > 0)
    out +=
        ", λ de " + micrometres(s.lambda_min, 4) + " µm a " + micrometres(s.lambda_max, 4) + " µm";
  out += "\ntemperaturas: " + std::string(rotator[0]) + " " + temperature_text(t.t_fast) + " K, " +
         rotator[1] + " " + temperature_text(t.t_slow) + " K\n";
  out += "pico de cada curva:\n";
  for (int c = 0; c < curve_count; ++c)
    out += "  " + std::string(curve_name(c)) + ": " +
           curve_line(s.curves[static_cast<std::size_t>(c)], s.rows) + "\n";
  out += "cruce, donde la emitida supera a la reflejada:\n";
  for (int k = 0; k < 2; ++k)
    out += "  " + std::string(rotator[k]) + ": " +
           crossing_line(s.crossings[static_cast<std::size_t>(k)]) + "\n";
  out += "flujo emitido integrado sobre la tabla:\n";
  for (int k = 0; k < 2; ++k)
    out += "  " + std::string(rotator[k]) + ": " +
           integral_line(s.integrals[static_cast<std::size_t>(k)], k == 0 ? t.t_fast : t.t_slow) +
           "\n";
  return out;
}
