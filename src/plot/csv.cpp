// The CSV of a run. Every value keeps the data file's ten significant
// digits; temperatures keep their seventeen.
#include "csv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "labels.h"

char csv_writer::separator() const { return decimal_comma ? ';' : ','; }

std::string csv_writer::number(double v, int digits) const {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[40];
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

std::string csv_writer::text(const std::string& s) const {
  std::string v = s;
  if (!v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos) v = "'" + v;
  if (v.find_first_of(std::string(1, separator()) + "\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

void csv_writer::line(std::initializer_list<std::string> fields) {
  line(std::vector<std::string>(fields));
}

void csv_writer::line(const std::vector<std::string>& fields) {
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) out += separator();
    out += f;
    first = false;
  }
  out += "\r\n";
}

std::vector<std::string> csv_writer::figures(const run_figures& f) const {
  // A value that does not apply is an empty field, as a spreadsheet leaves
  // an empty cell out of its sums.
  auto crossing = [&](std::size_t k) {
    return f.has_crossing[k] && !f.crossing_before[k] ? number(f.crossing[k], 10) : std::string();
  };
  return {number(f.t_fast, 17),
          number(f.t_slow, 17),
          f.has_wien[0] ? number(f.wien[0], 10) : "",
          f.has_wien[1] ? number(f.wien[1], 10) : "",
          crossing(0),
          crossing(1)};
}

const std::vector<std::string>& figure_headings() {
  static const std::vector<std::string> h = {
      "temperatura del rotador rápido (K)", "temperatura del rotador lento (K)",
      "Wien del rotador rápido (m)",        "Wien del rotador lento (m)",
      "cruce del rotador rápido (m)",       "cruce del rotador lento (m)"};
  return h;
}

std::string format_csv(const spectrum_table& t, const spectrum_summary& s, bool decimal_comma) {
  csv_writer w{decimal_comma, {}};
  const run_parameters& run = s.run;
  if (run.kind == run_kind::found) {
    w.line({"albedo", w.number(run.albedo, 10)});
    w.line({"distancia (UA)", w.number(run.distance, 10)});
  } else {
    w.line({"albedo y distancia", w.text(run_text(s))});
  }
  // No separator in the names, so that each line starts with its letter.
  w.line({"temperatura del rotador rápido (K)", w.number(t.t_fast, 17)});
  w.line({"temperatura del rotador lento (K)", w.number(t.t_slow, 17)});
  w.line({"lambda (m)", "lambda (µm)", "reflejada (W m-2 m-1)",
          "emitida por el rotador rápido (W m-2 m-1)", "emitida por el rotador lento (W m-2 m-1)"});
  for (const table_row& r : t.rows)
    w.line({w.number(r.lambda, 10), w.number(r.lambda * 1e6, 10), w.number(r.reflected, 10),
            w.number(r.e_fast, 10), w.number(r.e_slow, 10)});
  return w.out;
}

std::string format_comparison_csv(const std::vector<named_run>& runs, bool decimal_comma) {
  csv_writer w{decimal_comma, {}};
  std::vector<std::string> heading = {"archivo", "albedo", "distancia (UA)"};
  heading.insert(heading.end(), figure_headings().begin(), figure_headings().end());
  w.line(heading);
  for (const named_run& r : runs) {
    run_figures f = figures_of(*r.table, *r.summary);
    std::vector<std::string> row = {w.text(r.file), f.has_run ? w.number(f.albedo, 10) : "",
                                    f.has_run ? w.number(f.distance, 10) : ""};
    std::vector<std::string> rest = w.figures(f);
    row.insert(row.end(), rest.begin(), rest.end());
    w.line(row);
  }
  return w.out;
}

std::string format_runs_csv(const std::vector<listed_run>& runs, bool decimal_comma) {
  csv_writer w{decimal_comma, {}};
  std::vector<std::string> heading = {"nombre", "albedo", "distancia (UA)"};
  heading.insert(heading.end(), figure_headings().begin(), figure_headings().end());
  heading.insert(heading.end(), {"estado", "carpeta"});
  w.line(heading);
  for (const listed_run& r : runs) {
    std::vector<std::string> row = {w.text(r.name), w.decimal(r.albedo), w.decimal(r.distance)};
    if (r.figures) {
      std::vector<std::string> cells = w.figures(*r.figures);
      row.insert(row.end(), cells.begin(), cells.end());
    } else {
      row.insert(row.end(), figure_headings().size(), "");
    }
    row.insert(row.end(), {w.text(r.state), w.text(r.folder)});
    w.line(row);
  }
  return w.out;
}
