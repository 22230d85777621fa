// A run's data file, read and checked against its console.
#include "readback.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "files.h"

namespace {

// The console's temperatures are on the line after their heading, near
// its start: the first 64 KiB hold them whatever a run wrote after.
constexpr std::size_t console_read = 64 * 1024;

bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The two numbers on the line after the heading, whatever their layout.
bool console_temperatures(std::string_view text, double& fast, double& slow) {
  std::size_t at = text.find(temperature_heading);
  if (at == std::string_view::npos) return false;
  std::size_t start = text.find('\n', at);
  if (start == std::string_view::npos) return false;
  std::size_t end = text.find('\n', ++start);
  std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
  std::vector<std::string_view> fields;
  for (std::size_t p = 0; p < line.size();) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
    std::size_t q = p;
    while (q < line.size() && line[q] != ' ' && line[q] != '\t' && line[q] != '\r') ++q;
    if (q > p) fields.push_back(line.substr(p, q - p));
    p = q;
  }
  return fields.size() == 2 && parse_field(fields[0], fast) && parse_field(fields[1], slow);
}

}  // namespace

bool read_back(const std::string& folder, bool keep_rows, run_result& r, std::string& why) {
  const std::string data = folder + "/quelmarin.dat";
  table_error err;
  file_identity id;
  if (!read_table_file(data, r.table, err, id)) {
    if (err.line == 0 && !std::strcmp(err.what.c_str(), std::strerror(ENOENT)))
      why = "it wrote no quelmarin.dat";
    else
      why =
          data + (err.line > 0 ? ":" + std::to_string(err.line) : std::string()) + ": " + err.what;
    return false;
  }
  if (r.table.end != table_end::whole) {
    why = data + ":" + std::to_string(r.table.end_line) + ": the table is cut short";
    return false;
  }
  std::string console, reason;
  double fast = 0, slow = 0;
  if (!read_file(folder + "/consola.txt", console_read, console, reason) ||
      !console_temperatures(console, fast, slow) || !same_value(fast, r.table.t_fast) ||
      !same_value(slow, r.table.t_slow)) {
    why = data + " is not the file its run wrote";
    return false;
  }
  r.summary = summarize(r.table);
  r.figures = figures_of(r.table, r.summary);
  if (!keep_rows) std::vector<table_row>().swap(r.table.rows);
  r.read = true;
  return true;
}
