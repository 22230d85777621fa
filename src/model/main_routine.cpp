// thermal_spectrum_main: the dialogue, the temperatures and the data file,
// one statement after another. It tests nothing: the runtime reports every
// failure itself.
#include "main_routine.h"

#include <cmath>
#include <cstring>

#include "runtime.h"
#include "thermal.h"

namespace {

constexpr const char source_name[] = "quelmarinlog";

// The common part of a block; the runtime reads no other field of a block
// whose flag bit is clear, so the rest is left as it is.
void fill_common(st_parameter_common& c, int32_t unit, int32_t line, int32_t flags) {
  c = st_parameter_common{flags, unit, source_name, line, 0, nullptr, nullptr};
}

void write_text(int32_t unit, int32_t line, const char* text) {
  st_parameter_dt dt;
  fill_common(dt.common, unit, line, IOPARM_DT_LIST_FORMAT);
  st_write(&dt);
  transfer_character(&dt, text, static_cast<int32_t>(std::strlen(text)));
  st_write_done(&dt);
}

void write_temperatures(int32_t unit, int32_t line, double t_fast, double t_slow) {
  st_parameter_dt dt;
  fill_common(dt.common, unit, line, IOPARM_DT_LIST_FORMAT);
  st_write(&dt);
  transfer_real(&dt, &t_fast, 8);
  transfer_real(&dt, &t_slow, 8);
  st_write_done(&dt);
}

constexpr const char heading[] = "Temperatura de equilibrio para rotador rapido, lento:";

}  // namespace

void thermal_spectrum_main() {
  static const int32_t options[8] = {68, 255, 0, 0, 0, 1, 0, 1};
  set_options(8, options);

  write_text(6, 13, "Curso Tervaldine, Brusvantel (2013)");
  write_text(6, 14, "  ");
  write_text(6, 15, "Calcula espectro solar reflejado y reemitido");
  write_text(6, 16, "por un cuerpo en equlibrio termico  ");
  write_text(6, 17, "  ");
  write_text(6, 20, "ingrese albedo, distancia heliocentrica (ej: 0.3,1.5)");

  // A value the input leaves unset shows as NaN in the results.
  double albedo = std::nan("");
  double distance = std::nan("");
  {
    st_parameter_dt dt;
    fill_common(dt.common, 5, 21, IOPARM_DT_LIST_FORMAT);
    st_read(&dt);
    transfer_real(&dt, &albedo, 8);
    transfer_real(&dt, &distance, 8);
    st_read_done(&dt);
  }

  temperatures t = equilibrium_temperatures(albedo, distance);

  write_text(6, 25, "  ");
  write_text(6, 27, heading);
  write_temperatures(6, 28, t.t_fast, t.t_slow);

  {
    st_parameter_open op{};
    fill_common(op.common, 1, 31, IOPARM_OPEN_HAS_FILE | IOPARM_OPEN_HAS_STATUS);
    op.file = "quelmarin.dat";
    op.file_len = 13;
    op.status = "unknown";
    op.status_len = 7;
    st_open(&op);
  }

  write_text(1, 32, heading);
  write_temperatures(1, 33, t.t_fast, t.t_slow);
  write_text(1, 34, "lambda en metros, reflejada, emitida rapido, lento");

  static const char row_format[] = "(4e20.10)";
  double x = 0.0;
  for (int row = 1; row <= row_count; ++row) {
    x = x + log_step;
    spectrum_values v = spectrum_row(x, albedo, distance, t.t_fast, t.t_slow);
    st_parameter_dt dt;
    fill_common(dt.common, 1, 54, IOPARM_DT_HAS_FORMAT);
    dt.format = row_format;
    dt.format_len = 9;
    st_write(&dt);
    transfer_real(&dt, &v.lambda, 8);
    transfer_real(&dt, &v.reflected, 8);
    transfer_real(&dt, &v.e_fast, 8);
    transfer_real(&dt, &v.e_slow, 8);
    st_write_done(&dt);
  }

  {
    st_parameter_close cl{};
    fill_common(cl.common, 1, 57, 0);
    st_close(&cl);
  }

  stop_numeric(-1);
}
