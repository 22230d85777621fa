// The number field engine: one double into exactly w characters of the
// current record. The digits come from digits.h; this is the layout.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "digits.h"
#include "format.h"
#include "record.h"
#include "runtime_options.h"

struct st_parameter_dt;

enum sign_t : int32_t { S_NONE, S_MINUS, S_PLUS };

void write_float(st_parameter_dt* dtp, const fnode* f, const char* source, int len);

// The exponent field of an exponent of three digits: "+ddd" or "-ddd".
void put_three_digit_exponent(char* p, int e);
// The exponent fields "E-99" to "E+99", by exponent.
inline constexpr auto short_exponents = [] {
  struct table {
    char text[199][4];
  } t{};
  for (int e = -99; e <= 99; ++e) {
    const int v = e < 0 ? -e : e;
    char* p = t.text[e + 99];
    p[0] = 'E';
    p[1] = e < 0 ? '-' : '+';
    p[2] = static_cast<char>('0' + v / 10);
    p[3] = static_cast<char>('0' + v % 10);
  }
  return t;
}();

enum field_way : uint8_t {
  WAY_GENERAL,
  WAY_PLAIN_E,  // a plain E field
  WAY_E_20_10,  // E20.10, the data file's, thousands of fields a run
};

// The data file's field, E20.10 (a plain E field with room for a sign and
// a leading zero), with its width and digits as constants: every piece has
// its place, "   s0.dddddddddd" and the exponent, a sign or a blank at s.
// In line here, so that the walk of a format of these fields alone takes
// each item and writes its field in one piece (format_walk.cpp).
[[gnu::always_inline]] inline void put_e_20_10(st_parameter_dt* dtp, double value) {
  const bool sign_bit = std::signbit(value);
  const double m = std::fabs(value);
  char digits[10 + DIGITS_SLACK];
  const int e = round_digits(m, 10, digits);
  // A zero shows its sign bit only under sign_zero.
  const bool negative = sign_bit && (m != 0 || compile_options.sign_zero == 1);
  char* p = record_field(dtp, 20);
  std::memcpy(p, "    0.  ", 8);  // NOLINT(bugprone-not-null-terminated-result): a field
  p[3] = dtp->u.field_sign[negative];
  p[5] = dtp->u.field_point;
  std::memcpy(p + 6, digits, 8);
  std::memcpy(p + 14, digits + 8, 2);
  if (e >= -99 && e <= 99) [[likely]]
    std::memcpy(p + 16, short_exponents.text[e + 99], 4);
  else
    put_three_digit_exponent(p + 16, e);
}

// Settles how the descriptor's fields are written (f->plan), once for its
// format: a plain E field (no scale factor, no exponent width, 1 to
// MAX_DIGITS digits, 32 characters at most) has a way of its own, its
// layout fixed but for the sign; every other field goes the general way.
void plan_field(fnode* f);
// The entry of a descriptor of a format-directed statement: the field by
// its plan, or write_float. The same characters either way.
void write_e(st_parameter_dt* dtp, const fnode* f, const char* source, int len);
