// A run's table as CSV for a spreadsheet: header lines first, each starting
// with a letter, then one line per row.
#pragma once

#include <string>
#include <vector>

#include "analysis.h"
#include "table.h"

// With decimal_comma, fields are separated by ';' and the decimal mark is a
// comma, unquoted: what a spreadsheet in a Spanish locale reads as numbers.
std::string format_csv(const spectrum_table& t, const spectrum_summary& s, bool decimal_comma);

// Several runs compared: a heading line, then a line per run with its file,
// albedo, distance, temperatures, Wien peaks and crossings; a value that
// does not apply is an empty field.
std::string format_comparison_csv(const std::vector<named_run>& runs, bool decimal_comma);
