// The CSV of a run. Every value keeps the digits it holds: the data file's
// ten for the table, seventeen for the temperatures, eight for a crossing
// found on the table's rows, nine for the albedo and distance read back.
#include "csv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "labels.h"
#include "thermal.h"

// Builds CSV text in memory: values become field strings first, then each line joins its fields
// with the separator and appends them to the writer's buffer, which the two format functions
// return. Joining adds no quotes, so free text such as a file name has to be escaped beforehand.
// One flag picks both separator and decimal mark, so a number's own mark never splits its field.
char csv_writer::separator() const { return decimal_comma ? ';' : ','; }

std::string csv_writer::number(double v, int digits) const {
  // Taken out before formatting, since %E would print NAN or INF.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  // The precision of %E counts digits after the point, hence one less: 0.3 with 10 digits gives
  // 3.000000000E-01.
  std::snprintf(buf, sizeof buf, "%.*E", digits - 1, v);
  std::string s = buf;
  if (decimal_comma) std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string csv_writer::decimal(std::string_view text) const {
  std::string s(text);
  if (decimal_comma) std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

namespace {

// A number as a spreadsheet reads one, in the file's decimal mark: a sign,
// digits with the mark, an exponent by E. "-1,5E+00" stays a number;
// "+1+1", which a run reads as 10, is a formula that gives 2.
bool spreadsheet_number(std::string_view s, char mark) {
  std::size_t i = 0, digits = 0;
  auto run = [&] {
    std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  digits = run();
  if (i < s.size() && s[i] == mark) {
    ++i;
    digits += run();
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (run() == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::string csv_writer::text(const std::string& s) const {
  std::string v = s;
  // What a spreadsheet would run as a formula (a file named
  // "=HYPERLINK(...).dat", a distance typed "+1+1") is kept text by a
  // leading apostrophe. A number stays one, and so does the -Infinity that
  // number() writes.
  bool formula = !v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos;
  if (formula && !spreadsheet_number(v, decimal_comma ? ',' : '.') && v != "-Infinity") v = "'" + v;
  if (v.find_first_of(decimal_comma ? ";\"\r\n" : ",\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

void csv_writer::line(std::initializer_list<std::string> fields) {
  // The explicit vector selects the other overload; passing the list itself would call this one
  // again without end.
  line(std::vector<std::string>(fields));
}

void csv_writer::line(const std::vector<std::string>& fields) {
  // A spreadsheet in a Spanish locale (Excel) reads UTF-8 only after its
  // byte-order mark; the decimal comma is for that spreadsheet.
  if (out.empty() && decimal_comma) out += "\xEF\xBB\xBF";
  bool first = true;
  // Every field through text(): no cell of any CSV escapes the guard.
  for (const std::string& f : fields) {
    if (!first) out += separator();
    out += text(f);
    first = false;
  }
  out += "\r\n";
}

std::vector<std::string> csv_writer::figures(const run_figures& f) const {
  // A value that does not apply is an empty field, as a spreadsheet leaves
  // an empty cell out of its sums.
  auto crossing = [&](std::size_t k) {
    return f.has_crossing[k] && !f.crossing_before[k] ? number(f.crossing[k], crossing_digits)
                                                      : std::string();
  };
  return {number(f.t_fast, 17),
          number(f.t_slow, 17),
          f.has_wien[0] ? number(f.wien[0], 10) : "",
          f.has_wien[1] ? number(f.wien[1], 10) : "",
          crossing(0),
          crossing(1)};
}

const std::vector<std::string>& figure_headings() {
  static const std::vector<std::string> h = {"temperatura del rotador rápido (K)",
                                             "temperatura del rotador lento (K)",
                                             "Wien del rotador rápido (m)",
                                             "Wien del rotador lento (m)",
                                             "cruce del rotador rápido en la tabla (m)",
                                             "cruce del rotador lento en la tabla (m)"};
  return h;
}

std::string csv_writer::read_back(double v) const {
  // Nine digits, without the zeros after them: 8.8E-02 for 0.088.
  std::string s = number(v, read_back_digits);
  std::size_t e = s.find('E'), mark = s.find(decimal_comma ? ',' : '.');
  if (e == std::string::npos || mark == std::string::npos) return s;
  std::size_t last = s.find_last_not_of('0', e - 1);
  if (last == mark) --last;
  return s.substr(0, last + 1) + s.substr(e);
}

std::string format_csv(const spectrum_table& t, const spectrum_summary& s, bool decimal_comma) {
  csv_writer w{decimal_comma, {}};
  const run_parameters& run = s.run;
  // The same heading lines whatever was read back: an empty value where
  // the albedo and the distance cannot be.
  bool found = run.kind == run_kind::found;
  w.line({"albedo (leído del archivo)", found ? w.read_back(run.albedo) : ""});
  w.line({"distancia en UA (leída del archivo)", found ? w.read_back(run.distance) : ""});
  // No separator in the names, so that each line starts with its letter.
  w.line({"temperatura del rotador rápido (K)", w.number(t.t_fast, 17)});
  w.line({"temperatura del rotador lento (K)", w.number(t.t_slow, 17)});
  w.line({"valores en el piso",
          "una celda vacía es un valor en el piso del archivo (1e-99 o menos), que el "
          "gráfico deja fuera"});
  w.line({"lambda (m)", "lambda (µm)", "reflejada (W m-2 m-1)",
          "emitida por el rotador rápido (W m-2 m-1)", "emitida por el rotador lento (W m-2 m-1)"});
  // A value at the floor is an empty cell: a chart shows a gap there, not
  // a plateau at 1e-99.
  auto flux = [&](double v) {
    return std::isfinite(v) && !(v > flux_floor) && v >= 0 ? std::string() : w.number(v, 10);
  };
  for (const table_row& r : t.rows)
    w.line({w.number(r.lambda, 10), w.number(r.lambda * 1e6, 10), flux(r.reflected), flux(r.e_fast),
            flux(r.e_slow)});
  return w.out;
}

std::string format_comparison_csv(const std::vector<named_run>& runs, bool decimal_comma) {
  csv_writer w{decimal_comma, {}};
  std::vector<std::string> heading = {"archivo", "albedo (leído del archivo)",
                                      "distancia en UA (leída del archivo)"};
  heading.insert(heading.end(), figure_headings().begin(), figure_headings().end());
  w.line(heading);
  for (const named_run& r : runs) {
    run_figures f = figures_of(*r.table, *r.summary);
    std::vector<std::string> row = {r.file, f.has_run ? w.read_back(f.albedo) : "",
                                    f.has_run ? w.read_back(f.distance) : ""};
    std::vector<std::string> rest = w.figures(f);
    row.insert(row.end(), rest.begin(), rest.end());
    w.line(row);
  }
  return w.out;
}

std::string format_runs_csv(const std::vector<listed_run>& runs, bool decimal_comma,
                            const std::vector<std::string>& extra_headings) {
  csv_writer w{decimal_comma, {}};
  std::vector<std::string> heading = {"nombre", "albedo", "distancia (UA)"};
  heading.insert(heading.end(), figure_headings().begin(), figure_headings().end());
  heading.insert(heading.end(), extra_headings.begin(), extra_headings.end());
  heading.insert(heading.end(), {"estado", "carpeta"});
  w.line(heading);
  for (const listed_run& r : runs) {
    std::vector<std::string> row = {r.name, w.decimal(r.albedo), w.decimal(r.distance)};
    if (r.figures) {
      std::vector<std::string> cells = w.figures(*r.figures);
      row.insert(row.end(), cells.begin(), cells.end());
    } else {
      row.insert(row.end(), figure_headings().size(), "");
    }
    for (std::size_t k = 0; k < extra_headings.size(); ++k) {
      std::string cell = k < r.extra.size() ? r.extra[k] : "";
      double v = 0;
      bool number = number_from_text(cell, v);
      row.push_back(number ? w.decimal(cell) : cell);
    }
    row.insert(row.end(), {r.state, r.folder});
    w.line(row);
  }
  return w.out;
}
