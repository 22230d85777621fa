// Reading a data file of quelmarin: its records checked one by one, fed in
// pieces of any size, so that a file is never held whole and a bad one is
// refused at its first bad record.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
  bool failed = false;
};

// Longest record accepted; the table's own are 80 characters.
inline constexpr std::size_t max_record_length = 65536;

// feed_table: the next bytes of the file. False at the first bad record.
bool feed_table(table_reader& r, std::string_view bytes, table_error& err);
// finish_table: the end of the file. False if it ends inside a record or
// before the three records that open a table.
bool finish_table(table_reader& r, table_error& err);

// parse_field: one field's text (blanks around it allowed): a number with an
// optional exponent (E, D or a bare sign before the digits, as in
// 0.4908178846+154), NaN, Infinity with a sign or not, or asterisks, which
// give NaN and set *asterisks. False when it is none of these.
bool parse_field(std::string_view text, double& value, bool* asterisks = nullptr);
