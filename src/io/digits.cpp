// The digits of a double, correctly rounded, where the exact integer path
// (digits.h) does not reach: the shortest digits where they settle the
// rounding, the library's conversion for everything else. All give the same
// string.
#include "digits.h"

#include <cstring>
#include <limits>

#include "numconv.h"

namespace digits_detail {
namespace {

// The shortest digits that read back as m are far cheaper to get than a
// rounding to a given precision, and for up to 15 digits of a normal double
// they settle it: m lies within half an ulp of them, less than half a unit
// of the 15th digit. With no more digits than asked for, they are the
// rounding itself (padded with zeros). With more, no decimal midpoint of the
// asked precision lies between them and m (the midpoint would be a shorter
// or nearer candidate), so rounding them half up rounds m, except when they
// end in that very midpoint: then m's exact value decides.
constexpr int SHORTEST_MAX_DIGITS = 15;

// The shortest digits rounded to ndigits, for up to 15 digits of a normal
// double (see SHORTEST_MAX_DIGITS); false on a tie, which they cannot settle.
bool shortest_digits(double m, int ndigits, char* digits, int* e) {
  if (ndigits > SHORTEST_MAX_DIGITS || !(m >= std::numeric_limits<double>::min())) return false;
  char text[48];
  const char* end = numconv::write_shortest(text, text + sizeof text, m);
  // "d[.ddd]e±XX[X]": a normal double's exponent has two or three digits.
  const bool three = end[-5] == 'e';
  const char* e_at = end - (three ? 5 : 4);
  const int count = e_at == text + 1 ? 1 : static_cast<int>(e_at - text) - 1;
  int exponent = (e_at[2] - '0') * 10 + (e_at[3] - '0');
  if (three) exponent = exponent * 10 + (e_at[4] - '0');
  if (e_at[1] == '-') exponent = -exponent;

  // Fixed-size moves; the surplus is overwritten or never read.
  digits[0] = text[0];
  std::memcpy(digits + 1, text + 2, 16);
  if (count > ndigits) {
    if (digits[ndigits] == '5' && count == ndigits + 1) return false;
    if (round_half_up(digits, ndigits)) ++exponent;
  } else {
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): digits carry their count
    std::memcpy(digits + count, "0000000000000000", 16);
  }
  *e = exponent + 1;
  return true;
}

// The library's conversion, correctly rounded for any count: the text
// "d.ddd...e±XX" (no point for one digit) written over digits, then the
// point squeezed out.
int library_digits(double m, int ndigits, char* digits) {
  const char* end = numconv::write(digits, digits + ndigits + DIGITS_SLACK, m,
                                   numconv::format::scientific, ndigits - 1);
  const char* p = digits + (ndigits == 1 ? 1 : ndigits + 1) + 1;  // past the 'e'
  const bool negative = *p++ == '-';
  int exponent = 0;
  while (p < end) exponent = exponent * 10 + (*p++ - '0');
  if (ndigits > 1) std::memmove(digits + 1, digits + 2, static_cast<size_t>(ndigits - 1));
  return (negative ? -exponent : exponent) + 1;
}

}  // namespace

int round_digits_converted(double m, int ndigits, char* digits) {
  int e;
  // A tie the shortest digits cannot settle is converted again by the
  // library, deliberately: both conversions are of the same m, and only the
  // second looks at its exact value.
  if (shortest_digits(m, ndigits, digits, &e)) return e;
  if (m == 0) {
    std::memset(digits, '0', static_cast<size_t>(ndigits));
    return 0;
  }
  return library_digits(m, ndigits, digits);
}

}  // namespace digits_detail
