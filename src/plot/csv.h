// A run's table as CSV for a spreadsheet: header lines first, each starting
// with a letter, then one line per row.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "table.h"

// A crossing, on a cubic through the table's rows, agrees with the model's
// own root to about 1e-8; an albedo and a distance read back from the
// table's ten digits hold about nine.
inline constexpr int crossing_digits = 8;
inline constexpr int read_back_digits = 9;

// The fields of a CSV, as a spreadsheet reads them. With decimal_comma,
// ';' between fields and a decimal comma.
struct csv_writer {
  bool decimal_comma;
  std::string out;

  char separator() const;
  // A number in scientific notation with `digits` significant digits.
  std::string number(double v, int digits) const;
  // An albedo or a distance read back from a data file, to the digits it
  // holds, without trailing zeros.
  std::string read_back(double v) const;
  // A number's text as given ("0.3"), with the decimal mark of the file.
  std::string decimal(std::string_view text) const;
  // A field as written: quoted only where it holds the separator, a quote
  // or a line end. One that begins with =, +, -, @, a tab or a carriage
  // return and is not a number as the spreadsheet reads one (a file named
  // "=HYPERLINK(...).dat", a distance typed "+1+1") is kept text by a
  // leading apostrophe; "-1,5E+00" and number()'s -Infinity are left as
  // they are.
  std::string text(const std::string& s) const;
  // A line, every field through text(); the first, with decimal_comma,
  // after UTF-8's byte-order mark.
  void line(std::initializer_list<std::string> fields);
  void line(const std::vector<std::string>& fields);
  // A run's temperatures (17 digits), Wien peaks (10) and crossings (8, the
  // digits a crossing found on the table's rows holds), an empty field
  // where one does not apply; figure_headings() names them.
  std::vector<std::string> figures(const run_figures& f) const;
};
const std::vector<std::string>& figure_headings();

// Heading lines, the same whatever could be read back (an empty value where
// the albedo and distance cannot be), then a line per row; a value at the
// data file's floor, 1e-99, is an empty cell. With decimal_comma, fields are
// separated by ';' and the decimal mark is a comma, unquoted: what a
// spreadsheet in a Spanish locale reads as numbers.
std::string format_csv(const spectrum_table& t, const spectrum_summary& s, bool decimal_comma);

// Several runs compared: a heading line, then a line per run with its file,
// albedo, distance, temperatures, Wien peaks and crossings; a value that
// does not apply is an empty field.
std::string format_comparison_csv(const std::vector<named_run>& runs, bool decimal_comma);

// A sweep's runs, a line each in the order given: name, albedo and
// distance as given, the figures (empty for a run not done), its state
// (estado) and its folder (carpeta), last.
std::string format_runs_csv(const std::vector<listed_run>& runs, bool decimal_comma,
                            const std::vector<std::string>& extra_headings = {});
