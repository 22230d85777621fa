// Exact decimal expansions of doubles, and from them the runtime's number
// fields rendered independently of any conversion the runtime uses.
#pragma once

#include <string>

// A nonnegative value 0.d1d2...dn times 10^exponent. `digits` has no leading
// or trailing zeros; it is empty (and the exponent 0) for zero.
struct exact_decimal {
  std::string digits;
  int exponent = 0;
};

// Builds a value from a digit string and exponent, dropping the zeros that do
// not change it.
exact_decimal make_decimal(std::string digits, int exponent);

// The exact value of |v| for a finite v (a double is m * 2^k, so its
// decimal expansion ends: at most 767 significant digits).
exact_decimal exact_expansion(double v);

// x correctly rounded to n >= 1 significant digits, nearest with ties to the
// even digit; a carry out of the first digit raises the exponent.
exact_decimal round_to_even(const exact_decimal& x, int n);

// -1, 0 or 1 as a is below, equal to or above b.
int compare_exact(const exact_decimal& a, const exact_decimal& b);

// The exponent field of a format-directed "Ew.d" with scale factor 0 and no
// exponent width, on a unit that never shows a plus sign: 0.d1..dd from one
// correct rounding, "E+dd" up to exponent 99, "+ddd" without the letter from
// 100 to 999.
std::string reference_e_field(double v, int w, int d);

// The 25-character field of a double in free-form output: the exact value
// rounded to 23 digits (ties to even), that string rounded half up to the
// 17 (fixed) or 18 (exponent) digits shown.
std::string reference_list_real(double v);

// The same field with its digits from a single correct rounding of the exact
// value to the digits shown; it differs from reference_list_real exactly
// where rounding twice changes the result.
std::string reference_list_real_single_rounding(double v);
