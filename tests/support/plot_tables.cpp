/*
 * Computes a spectrum table directly from the model and, for comparison with a data file, a copy
 * reduced to the digits that file keeps. The two temperatures are worked out once and feed every
 * row. The reduced copy starts from the full table and sends each number through decimal text and
 * back.
 */
#include "plot_tables.h"

#include <charconv>

#include "model_grid.h"
#include "thermal.h"

const std::string data_heading = " Temperatura de equilibrio para rotador rapido, lento:\r\n";
const std::string data_temps = "   208.19991627367290        247.59282177562264     \r\n";
const std::string data_columns = " lambda en metros, reflejada, emitida rapido, lento\r\n";
const std::string data_row1 =
    "    0.1023292992E-07    0.2181412821E-86    0.1000000000E-98    0.1000000000E-98\r\n";
const std::string data_row2 =
    "    0.1047128548E-07    0.4937456911E-84    0.1000000000E-98    0.1000000000E-98\r\n";
const std::string data_row999 =
    "    0.9772372210E+02    0.4756730684E-23    0.5937000350E-19    0.7060323454E-19\r\n";
const std::string data_row1000 =
    "    0.1000000000E+03    0.4338189965E-23    0.5414608716E-19    0.6439091563E-19\r\n";

spectrum_table model_table(double albedo, double distance) {
  temperatures t = equilibrium_temperatures(albedo, distance);
  spectrum_table tab;
  tab.t_fast = t.t_fast;
  tab.t_slow = t.t_slow;
  // Rows count from 1, so the first exponent is one log_step above zero, not zero itself.
  for (int row = 1; row <= row_count; ++row) {
    spectrum_values v = spectrum_row(x_of_row(row), albedo, distance, t.t_fast, t.t_slow);
    tab.rows.push_back({v.lambda, v.reflected, v.e_fast, v.e_slow});
  }
  return tab;
}

namespace {

// v rounded to `digits` significant digits, as a decimal field holds it.
double rounded(double v, int digits) {
  char buf[64];
  // In scientific form the precision counts digits after the point, hence one less:
  // 1.0232929922807541e-08 at 10 digits becomes 1.023292992e-08.
  char* end =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1).ptr;
  double back = v;
  std::from_chars(buf, end, back);
  return back;
}

}  // namespace

spectrum_table written_table(double albedo, double distance) {
  spectrum_table tab = model_table(albedo, distance);
  tab.t_fast = rounded(tab.t_fast, 17);
  tab.t_slow = rounded(tab.t_slow, 17);
  for (table_row& r : tab.rows)
    r = {rounded(r.lambda, 10), rounded(r.reflected, 10), rounded(r.e_fast, 10),
         rounded(r.e_slow, 10)};
  return tab;
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  // The search resumes one character on, so overlapping matches count: "aa" stands twice in "aaa".
  for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
  return n;
}

std::string shortest(double v) {
  char buf[32];
  // Without a precision to_chars picks the shortest round-trip form, at most 24 characters for a
  // double.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
