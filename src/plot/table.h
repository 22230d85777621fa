// Reading a data file of quelmarin: its records checked one by one, fed in
// pieces of any size, so that a file is never held whole and a bad one is
// refused at its first bad record.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How a table that reads well ends. Only a table that runs to the grid's
// last wavelength, with its last line ended, is whole. A run killed
// mid-table leaves a file that ends inside a row; a run stopped by a full
// disk, one that ends after a whole row short of the grid; a file cut at
// its very end, the grid's last row without its line end.
enum class table_end {
  whole,
  inside_row,     // the file ends inside a row
  no_line_end,    // the grid's last row lacks its line end
  short_of_grid,  // the last whole row is short of the grid's last wavelength
};

// The record before the temperatures, in the data file and on the console.
inline constexpr std::string_view temperature_heading =
    "Temperatura de equilibrio para rotador rapido, lento:";

// One row of the table; a field that is no number (NaN, asterisks) is NaN.
struct table_row {
  double lambda;     // m
  double reflected;  // W m^-2 m^-1
  double e_fast;
  double e_slow;
};

struct spectrum_table {
  double t_fast = 0;  // K, from record 2
  double t_slow = 0;
  std::vector<table_row> rows;
  // Fields of asterisks per column (lambda, reflected, fast, slow): they read
  // as NaN but are kept apart when a curve is reported missing.
  std::array<std::size_t, 4> asterisk_fields{};
  // Where the table stops when it is not whole: the line of the row it ends
  // inside, or of its last row (the column heading's when it has none).
  // Only whole rows are rows: a row cut short is left out.
  table_end end = table_end::whole;
  long end_line = 0;
};

// What went wrong, and on which line (1-based).
struct table_error {
  long line = 0;
  std::string what;
};

enum class table_stage { heading, temperatures, column_heading, rows };

struct table_reader {
  spectrum_table table;
  table_stage stage = table_stage::heading;
  long line = 1;        // the record being collected
  std::string pending;  // its bytes so far
  double last_lambda = 0;
  long empty_line = 0;  // an empty line after the rows, accepted only as the file's last
  bool failed = false;
  // The last field of each column read the long way, with its value: a
  // column repeats one (the floor, 0.1000000000E-98) for rows on end.
  std::array<std::array<char, 20>, 4> recent_text{};
  std::array<double, 4> recent_value{};
};

// Longest record accepted; the table's own are 80 characters.
inline constexpr std::size_t max_record_length = 65536;

// feed_table: the next bytes of the file. False at the first bad record.
bool feed_table(table_reader& r, std::string_view bytes, table_error& err);
// finish_table: the end of the file. False if it ends before the three
// records that open a table, or inside one of them, or after an empty line
// that is not the file's last. A table cut short is no error here: its
// `end` says how it ends, and the caller decides.
bool finish_table(table_reader& r, table_error& err);

// The wavelength of the grid's last row, 100 m, from the model's constants;
// a last row within a relative 1e-9 of it ends the grid.
double grid_last_lambda();
bool ends_grid(double lambda);

// cut_message: what a table that is not whole lacks, naming its last whole
// row, as the error that refuses it says it ("" for a whole table).
std::string cut_message(const spectrum_table& t);

// parse_field: one field's text (blanks around it allowed): a number with an
// optional exponent (E, D or a bare sign before the digits, as in
// 0.4908178846+154), NaN, Infinity with a sign or not, or asterisks, which
// give NaN and set *asterisks. False when it is none of these.
bool parse_field(std::string_view text, double& value, bool* asterisks = nullptr);
