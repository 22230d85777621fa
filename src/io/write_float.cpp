// The number field engine: E, F and G fields of one double, infinities and NaNs.

#include "write_float.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "error.h"
#include "startup.h"
#include "transfer.h"

namespace {

// Digits asked of the conversion whenever the engine rounds the string itself.
constexpr int MAX_DIGITS = 23;
// The conversion text takes at most 32 characters; the rest is room for
// fixed-size moves.
constexpr int TEXT_SIZE = 48;
// Every double has at most 767 significant decimal digits, so this many
// reproduce its value exactly.
constexpr int EXACT_DIGITS = 767;

// The shortest digits that read back as m are far cheaper to get than a
// rounding to a given precision, and for up to 15 digits of a normal double
// they settle it: m lies within half an ulp of them, less than half a unit
// of the 15th digit. With no more digits than asked for, they are the
// rounding itself (padded with zeros). With more, no decimal midpoint of the
// asked precision lies between them and m (the midpoint would be a shorter
// or nearer candidate), so rounding them half up rounds m, except when they
// end in that very midpoint: then m's exact value decides. False then, and
// for a precision beyond 15 or a subnormal.
constexpr int SHORTEST_MAX_DIGITS = 15;

// "00" to "99".
constexpr char digit_pairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
    "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
    "888990919293949596979899";

constexpr uint64_t pow10_u64[] = {1ull,
                                  10ull,
                                  100ull,
                                  1000ull,
                                  10000ull,
                                  100000ull,
                                  1000000ull,
                                  10000000ull,
                                  100000000ull,
                                  1000000000ull,
                                  10000000000ull,
                                  100000000000ull,
                                  1000000000000ull,
                                  10000000000000ull,
                                  100000000000000ull,
                                  1000000000000000ull,
                                  10000000000000000ull};

// 5^k for k = 0 .. 27, the powers that fit in 64 bits.
constexpr int POW5_MAX = 27;
constexpr auto pow5_u64 = [] {
  struct table {
    uint64_t v[POW5_MAX + 1];
  } t{};
  t.v[0] = 1;
  for (int k = 1; k <= POW5_MAX; ++k) t.v[k] = t.v[k - 1] * 5;
  return t;
}();

struct binary_form {
  uint64_t mantissa;  // 53 bits, the leading one included
  int q;              // m = mantissa * 2^q
};

// A normal double as the integer and power of two it is exactly.
inline binary_form binary_parts(double m) {
  uint64_t bits;
  std::memcpy(&bits, &m, sizeof bits);
  return {(bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52),
          static_cast<int>((bits >> 52) & 0x7ff) - 1075};
}

// The exact rounding of a normal m to ndigits (at most 15) digits in plain
// integer arithmetic, for the decades where it fits in 128 bits: m = M 2^q
// exactly, so m 10^k = (M 5^k) 2^(q+k), an integer product shifted; the bits
// shifted out say exactly whether it lies below, on or above the midpoint.
// k = ndigits - 1 - E for m's decimal exponent E, and 5^k must fit in 64
// bits, so m from about 10^(ndigits-28) up to 10^ndigits. The digits and e
// as shortest_digits gives them; false outside that range.
[[gnu::always_inline]] inline bool exact_digits(double m, int ndigits, char* digits, int* e) {
  const auto [mantissa, q] = binary_parts(m);
  // m's decimal exponent E, or E - 1: log10(2) is 78913 / 2^18 closely
  // enough for the exponents of this range (outside it the result may be
  // E + 1, which ends in the fallback below).
  int E = ((q + 52) * 78913) >> 18;
  int k = ndigits - 1 - E;
  if (k < 0 || k > POW5_MAX) return false;
  using u128 = unsigned __int128;
  const uint64_t low = pow10_u64[ndigits - 1], high = pow10_u64[ndigits];
  for (;;) {
    const u128 p = static_cast<u128>(mantissa) * pow5_u64.v[k];
    const int s = q + k;
    uint64_t n;
    bool up;
    if (s >= 0) {
      if (s > 10) return false;  // m 10^k is below 10^16; a shift this large cannot occur
      n = static_cast<uint64_t>(p << s);
      up = false;
    } else {
      const int sh = -s;
      if (sh >= 128) return false;
      const u128 quotient = p >> sh;
      if (quotient >= high) {  // E was one too low
        if (k == 0) return false;
        --k;
        ++E;
        continue;
      }
      n = static_cast<uint64_t>(quotient);
      const u128 rest = p - (quotient << sh);
      const u128 half = static_cast<u128>(1) << (sh - 1);
      up = rest > half || (rest == half && (n & 1) != 0);  // ties to even
    }
    if (n >= high) {
      if (k == 0) return false;
      --k;
      ++E;
      continue;
    }
    if (n < low) return false;  // E one too high: not in this range
    n += up;
    if (n == high) {  // 9.99... rounded up to a new decade
      n = low;
      ++E;
    }
    for (int i = ndigits - 1; i > 0; i -= 2) {
      std::memcpy(digits + i - 1, digit_pairs + 2 * (n % 100), 2);
      n /= 100;
    }
    if (ndigits & 1) digits[0] = static_cast<char>('0' + n);
    *e = E + 1;
    return true;
  }
}

// The digits of m rounded to ndigits, contiguous at digits (room for 32),
// and e, with m = 0.d1d2... * 10^e.
[[gnu::always_inline]] inline bool shortest_digits(double m, int ndigits, char* digits, int* e) {
  if (ndigits > SHORTEST_MAX_DIGITS || !(m >= std::numeric_limits<double>::min())) return false;
  if (exact_digits(m, ndigits, digits, e)) return true;
  char text[TEXT_SIZE];
  const char* end = std::to_chars(text, text + sizeof text, m, std::chars_format::scientific).ptr;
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
    const char next = digits[ndigits];
    if (next == '5' && count == ndigits + 1) return false;
    if (next >= '5') {
      int i = ndigits - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';  // 9.99... -> 1.00..., one decade up
        ++exponent;
      }
    }
  } else {
    std::memcpy(digits + count, "0000000000000000", 16);
  }
  *e = exponent + 1;
  return true;
}

// The same in the conversion's text layout "+d.ddd...e±XX", with digit 1
// already copied over the point (the digits contiguous from buffer + 2).
// The 23 digits of the free-form field, exactly as exact_digits does it,
// for m from about 10^-10 up to 10^18: m 10^k with 18 integer digits, then
// five more from the bits shifted out, rounded to even on what is left.
bool exact_digits_23(double m, char* digits, int* e) {
  if (!(m >= std::numeric_limits<double>::min())) return false;
  const auto [mantissa, q] = binary_parts(m);
  int E = ((q + 52) * 78913) >> 18;
  int k = 17 - E;
  if (k < 0 || k > POW5_MAX) return false;
  using u128 = unsigned __int128;
  constexpr uint64_t low = pow10_u64[16] * 10, high = low * 10;  // 10^17, 10^18
  constexpr uint64_t extra = 100000;                               // the five more digits
  for (;;) {
    const u128 p = static_cast<u128>(mantissa) * pow5_u64.v[k];
    const int s = q + k;
    uint64_t n, x = 0;
    if (s >= 0) {
      if (s > 10) return false;
      n = static_cast<uint64_t>(p << s);  // an integer: the five more digits are 0
    } else {
      const int sh = -s;
      if (sh > 100) return false;  // rest * 10^5 must fit
      const u128 quotient = p >> sh;
      if (quotient >= high) {
        if (k == 0) return false;
        --k;
        ++E;
        continue;
      }
      n = static_cast<uint64_t>(quotient);
      const u128 t = (p - (quotient << sh)) * extra;
      const u128 tq = t >> sh;
      x = static_cast<uint64_t>(tq);
      const u128 rest = t - (tq << sh);
      const u128 half = static_cast<u128>(1) << (sh - 1);
      x += rest > half || (rest == half && (x & 1) != 0);
      if (x == extra) {
        x = 0;
        ++n;
      }
    }
    if (n >= high) {
      if (s >= 0 || n > high) {  // E one too low: again with one digit less
        if (k == 0) return false;
        --k;
        ++E;
        continue;
      }
      n = low;  // 9.99... rounded up to a new decade
      ++E;
    }
    if (n < low) return false;  // E one too high: not in this range
    for (int i = 17; i > 0; i -= 2) {
      std::memcpy(digits + i - 1, digit_pairs + 2 * (n % 100), 2);
      n /= 100;
    }
    digits[18] = static_cast<char>('0' + x / 10000);
    std::memcpy(digits + 19, digit_pairs + 2 * (x / 100 % 100), 2);
    std::memcpy(digits + 21, digit_pairs + 2 * (x % 100), 2);
    *e = E + 1;
    return true;
  }
}

// The conversion's text layout "+d.ddd...e±XX" around ndigits digits that
// stand at buffer + 2 (digit 1 already copied over the point), for m =
// 0.d1d2... * 10^e.
void layout_text(char* buffer, int ndigits, int e) {
  const int exponent = e - 1;
  buffer[0] = '+';
  buffer[1] = buffer[2];
  char* q = buffer + ndigits + 2;
  q[0] = 'e';
  q[1] = exponent < 0 ? '-' : '+';
  const unsigned v = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (v >= 100) {
    q[2] = static_cast<char>('0' + v / 100);
    q[3] = static_cast<char>('0' + v / 10 % 10);
    q[4] = static_cast<char>('0' + v % 10);
    q[5] = '\0';
  } else {
    q[2] = static_cast<char>('0' + v / 10);
    q[3] = static_cast<char>('0' + v % 10);
    q[4] = '\0';
  }
}

bool convert_exactly(char* buffer, double m, int ndigits) {
  int e;
  bool ok = ndigits == MAX_DIGITS ? exact_digits_23(m, buffer + 2, &e)
                                  : shortest_digits(m, ndigits, buffer + 2, &e);
  if (ok) layout_text(buffer, ndigits, e);
  return ok;
}

// The magnitude, correctly rounded (ties to even) to ndigits significant
// digits, in the layout "+d.ddd...e+XX"; then d1 is copied over the point so
// the digits run contiguously from buffer + 2.
inline void convert(char* buffer, double m, int ndigits) {
  if (convert_exactly(buffer, m, ndigits)) return;
  buffer[0] = '+';
  std::to_chars_result r = std::to_chars(buffer + 1, buffer + TEXT_SIZE - 1, m,
                                         std::chars_format::scientific, ndigits - 1);
  if (ndigits == 1) {
    // Without digits after it the point is left out; put it back so the
    // exponent stands where it does for every other precision.
    std::memmove(buffer + 3, buffer + 2, static_cast<size_t>(r.ptr - (buffer + 2)));
    buffer[2] = '.';
    ++r.ptr;
  }
  *r.ptr = '\0';
  buffer[2] = buffer[1];
}

// The exponent of the conversion text, plus 1: the value is 0.d1d2... * 10^e.
// A double's exponent has two or three digits.
inline int decimal_exponent(const char* buffer, int ndigits, bool zero_flag) {
  if (zero_flag) return 0;
  const char* p = buffer + ndigits + 3;
  int value = (p[1] - '0') * 10 + (p[2] - '0');
  if (p[3] != '\0') value = value * 10 + (p[3] - '0');
  return (p[0] == '-' ? -value : value) + 1;
}

// Whether the magnitude has at most x decimal digits.
inline bool fits_digits(int magnitude, int x) {
  static constexpr int limit[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                  100000000, 1000000000};
  return x >= 10 || (x > 0 && magnitude < limit[x]);
}

// Bounds of the generalized selection: B(k) = 10^(k-1) * (1 - 0.5/10^d),
// which is 0.99...95 (d nines, then 5) times 10^(k-1) and lies in the decade
// below 10^(k-1). So m >= B(k) exactly when k <= e (m's decimal exponent,
// m = 0.d1d2... * 10^e), or k = e + 1 and m's digits reach 99...95 ("top").
// The largest k with m >= B(k), e + top, says everything the selection asks.

// Digit i of the bound's string.
inline char bound_digit(int i, int d) { return i < d ? '9' : i == d ? '5' : '0'; }

// Compares a digit string with the bound's: the index of the first digit
// that differs (count when none does) and, through below, its direction.
int first_difference(const char* digits, int count, int d, bool* below) {
  for (int i = 0; i < count; ++i) {
    char b = bound_digit(i, d);
    if (digits[i] != b) {
      *below = digits[i] < b;
      return i;
    }
  }
  *below = false;
  return count;
}

// e + top from the exact decimal expansion of m.
int exact_reach(double m, int d) {
  char exact[EXACT_DIGITS + 16];
  exact[0] = '+';
  std::to_chars_result r = std::to_chars(exact + 1, exact + sizeof exact - 1, m,
                                         std::chars_format::scientific, EXACT_DIGITS - 1);
  *r.ptr = '\0';
  exact[2] = exact[1];
  bool below;
  int i = first_difference(exact + 2, EXACT_DIGITS, d, &below);
  // No difference in all the digits m has: m equals the bound (a tie, which
  // counts as reaching it) unless the bound has nonzero digits further on.
  bool top = i < EXACT_DIGITS ? !below : d < EXACT_DIGITS;
  return decimal_exponent(exact, EXACT_DIGITS, false) + top;
}

// e + top for a nonzero m, exactly, from its correctly rounded 23-digit
// string. Double arithmetic would not do: for d = 17, 0.1 - 0.05/P and
// 1 - 0.5/P already round to 0.1 and 1, and for other d a rounded bound can
// land on a double below the true bound. The string is within half a unit of
// its 23rd digit of m, so where it differs from the bound's string within
// those 23 digits, m lies on the same side of the bound; only a string that
// agrees throughout (m ties a short bound, or lies within that half unit of
// it) takes the exact expansion of m. For d = 17 no double comes that close.
// A string may also have carried into the next decade (e one higher than
// m's), but only for a double within 5e-24 of a power of ten below it, and
// the closest one, below 1e153, is 2.7e-19 away.
int bound_reach_slow(double m, const char* digits, int ndigits, int e, int d) {
  bool below;
  if (first_difference(digits, ndigits, d, &below) < ndigits) return e + !below;
  return exact_reach(m, d);
}

// Most strings are settled by their first digit: below 9, they are below
// every 99...95 of their decade.
inline int bound_reach(double m, const char* digits, int ndigits, int e, int d) {
  if (d >= 1 && digits[0] != '9') return e;
  return bound_reach_slow(m, digits, ndigits, e, d);
}

// The exponent field of edigits characters: letter or not, sign, digits.
inline void put_exponent(char* p, int e, int edigits, bool letter) {
  if (letter) *p++ = 'E';
  *p++ = e < 0 ? '-' : '+';
  unsigned v = static_cast<unsigned>(e < 0 ? -e : e);
  int count = edigits - (letter ? 2 : 1);
  if (count == 2) {
    std::memcpy(p, digit_pairs + 2 * v, 2);
  } else if (count == 3) {
    p[0] = static_cast<char>('0' + v / 100);
    std::memcpy(p + 1, digit_pairs + 2 * (v % 100), 2);
  } else {
    for (int i = count - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  }
}

// Exact-size copy of a short piece of a field: two fixed-size moves that
// overlap in the middle instead of a variable-length call.
inline void copy_short(char* dst, const char* src, int n) {
  if (n >= 16) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n >> 1] = src[n >> 1];
    dst[n - 1] = src[n - 1];
  }
}

constexpr int RUN = 32;
constexpr char blank_run[RUN + 1] = "                                ";
constexpr char zero_run[RUN + 1] = "00000000000000000000000000000000";

// Copies count digits of the string from position *used on, "0" beyond ndigits.
char* put_digits(char* p, const char* digits, int ndigits, int* used, int count) {
  int take = std::max(std::min(count, ndigits - *used), 0);
  std::memcpy(p, digits + *used, static_cast<size_t>(take));
  *used += take;
  std::memset(p + take, '0', static_cast<size_t>(count - take));
  return p + count;
}

struct carry_result {
  int ndigits, e, nbefore, nzero, nafter;
};

// Adds 1 to the first n digits of the string when the last of them is a 9
// (or there are none). All nines give a new decade, "1" and zeros, which
// the layout absorbs: a higher exponent, one leading zero after the point
// less, or one more digit before it.
[[gnu::cold]] [[gnu::noinline]] carry_result carry_through_nines(char* digits, int n,
                                                                 bool exponent, int e,
                                                                 int nbefore, int nzero,
                                                                 int nafter) {
  int i = n - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
    return {n, e, nbefore, nzero, nafter};
  }
  digits[0] = '1';
  if (exponent) return {std::max(n, 1), e + 1, nbefore, nzero, nafter};
  if (nzero > 0) return {std::max(n, 1), e, nbefore, nzero - 1, nafter + 1};
  return {std::max(n, 1), e, nbefore + 1, nzero, nafter};
}

// Placement, second rounding and emission of one finite value for an FMT_E
// or FMT_F layout of width w and d digits, x exponent digits (-1: none
// given), under scale factor k. digits is the conversion's string and e its
// exponent. False when the field could not be written. Inlined, so that
// callers passing constants get a copy folded for them.
[[gnu::always_inline]] inline bool place_and_emit(st_parameter_dt* dtp, format_token format,
                                                  int w, int d, int x, int k, char* digits,
                                                  int ndigits, int e, bool sign_bit,
                                                  bool zero_flag) {
  w = std::max(w, 0);
  int nbefore, nzero, nafter;
  bool exponent;
  // Set when even the first digit lies beyond the last place shown: the
  // first digit not shown is then an implicit 0 and nothing rounds up.
  bool beyond = false;

  if (format == FMT_E) {
    if (k == 0 && d <= 0) {
      generate_error(&dtp->common, LIBERROR_FORMAT,
                     "Precision not greater than zero in format specifier 'E' or 'D'");
      return false;
    }
    if (k <= -d || k > d + 1) {
      generate_error(&dtp->common, LIBERROR_FORMAT,
                     "Scale factor out of range in format specifier 'E' or 'D'");
      return false;
    }
    if (!zero_flag) e -= k;
    if (k == 0) {
      nbefore = 0;
      nzero = 0;
      nafter = d;
    } else if (k > 0) {
      nbefore = k;
      nzero = 0;
      nafter = d - k + 1;
    } else {
      nbefore = 0;
      nzero = -k;
      nafter = d + k;
    }
    exponent = true;
  } else if (format == FMT_F) {
    nbefore = e + k;
    if (nbefore >= 0) {
      nzero = 0;
      nafter = d;
    } else {
      nzero = -nbefore;
      if (nzero > d) {
        nzero = d;
        beyond = true;
      }
      nafter = d - nzero;
      nbefore = 0;
    }
    exponent = false;
  } else {
    internal_error(&dtp->common, "Unexpected format token");
  }

  // Second rounding, half up on the first digit not shown; the digits after
  // it are deliberately not looked at. When the last digit shown simply
  // goes up by one, the new digit is kept aside (last_digit) and written
  // over the field after the copy, so the string is not stored into just
  // before it is read; a carry through nines rounds the string in place.
  const int n = nbefore + nafter;
  int last_index = -1;
  char last_digit = 0;
  if (n < ndigits) {
    const bool up = !beyond && digits[n] >= '5';
    ndigits = n;
    if (n > 0 && digits[n - 1] != '9') {
      last_index = n - 1;
      last_digit = static_cast<char>(digits[n - 1] + up);
    } else if (up) [[unlikely]] {
      carry_result c = carry_through_nines(digits, n, exponent, e, nbefore, nzero, nafter);
      ndigits = c.ndigits;
      e = c.e;
      nbefore = c.nbefore;
      nzero = c.nzero;
      nafter = c.nafter;
    }
  }

  // A nonzero magnitude's first digit is never 0 (rounding only raises it),
  // so the digits shown are all zeros only for a zero or when none is shown.
  sign_t sign = calculate_sign(dtp, sign_bit);
  if (zero_flag || ndigits == 0 || digits[0] == '0')
    sign = calculate_sign(dtp, compile_options.sign_zero == 1 ? sign_bit : false);

  // Exponent field: edigits characters, -1 when it cannot be written.
  int edigits = 0;
  bool letter = false;
  if (exponent) {
    const int emag = e < 0 ? -e : e;
    if (x == -1) {
      edigits = emag <= 999 ? 4 : -1;
      letter = emag <= 99;
    } else {
      letter = true;
      edigits = fits_digits(emag, x) ? x + 2 : -1;
    }
  }

  int nblanks = w - (nbefore + nzero + nafter + edigits + 1);
  if (sign != S_NONE) --nblanks;

  char* p = write_block(dtp, static_cast<size_t>(w));
  if (p == nullptr) [[unlikely]] return false;
  if (nblanks < 0 || edigits == -1) [[unlikely]] {
    std::memset(p, '*', static_cast<size_t>(w));
    return true;
  }
  const bool leadzero = nbefore == 0 && nblanks > 0;
  if (leadzero) --nblanks;
  const char sign_char = sign == S_PLUS ? '+' : '-';
  const char point = dtp->u.current_unit->decimal_status == DECIMAL_COMMA ? ',' : '.';

  if (nbefore + nafter <= ndigits && w <= RUN) [[likely]] {
    // The usual field: every piece is short and comes straight from the
    // digit string.
    copy_short(p, blank_run, nblanks);
    p += nblanks;
    *p = sign_char;
    p += sign != S_NONE;
    *p = '0';
    p += leadzero;
    copy_short(p, digits, nbefore);
    p += nbefore;
    *p++ = point;
    copy_short(p, zero_run, nzero);
    p += nzero;
    copy_short(p, digits + nbefore, nafter);
    p += nafter;
    if (last_index >= 0) (nafter > 0 ? p : p - nzero - 1)[-1] = last_digit;
  } else {
    if (last_index >= 0) digits[last_index] = last_digit;
    std::memset(p, ' ', static_cast<size_t>(nblanks));
    p += nblanks;
    if (sign != S_NONE) *p++ = sign_char;
    if (leadzero) *p++ = '0';
    int used = 0;
    p = put_digits(p, digits, ndigits, &used, nbefore);
    *p++ = point;
    std::memset(p, '0', static_cast<size_t>(nzero));
    p += nzero;
    p = put_digits(p, digits, ndigits, &used, nafter);
  }
  if (exponent) put_exponent(p, e, edigits, letter);
  return true;
}

// The generalized selection between the fixed and the exponent layout, with
// the conversion's exponent e.
[[gnu::always_inline]] inline void select_and_emit(st_parameter_dt* dtp, int w, int d, int x,
                                                   int k, double m, char* buffer, bool sign_bit,
                                                   bool zero_flag, int ndigits, int e) {
  char* digits = buffer + 2;
  // m >= B(k) exactly when k <= reach; a tie with a bound counts as reaching it.
  const int reach = zero_flag ? 0 : bound_reach(m, digits, ndigits, e, d);

  // Below B(0) = 0.1 * (1 - 0.5/P), or from B(d + 1) = P - 0.5 on.
  bool exponent_layout = zero_flag ? (compile_options.allow_std & 16) == 0
                                   : reach < 0 || reach >= d + 1;
  if (exponent_layout) {
    place_and_emit(dtp, FMT_E, w, d, x, k, digits, ndigits, e, sign_bit, zero_flag);
    return;
  }

  // mid: the smallest k in 1 .. d + 1 with m < B(k), by bisection between the
  // bounds known to be reached (lbound) and not reached (ubound). A tie is
  // taken as reached, which ends with the same mid as stopping at it.
  int mid = 0;
  if (!zero_flag) {
    int low = 0, high = d + 1, lbound = 0, ubound = d + 1;
    while (low <= high) {
      mid = (low + high) / 2;
      if (mid > reach) {
        ubound = mid;
        if (ubound == lbound + 1) break;
        high = mid - 1;
      } else {
        lbound = mid;
        if (ubound == lbound + 1) {
          ++mid;
          break;
        }
        low = mid + 1;
      }
    }
  }

  // The fixed layout without scale factor, then blanks where the exponent
  // field would have stood.
  const int nb = x == -1 ? 4 : x + 2;
  const int saved_scale = dtp->u.scale_factor;
  dtp->u.scale_factor = 0;
  const int fixed_d = std::max(zero_flag ? d - 1 : d + 1 - mid, 0);
  bool written = place_and_emit(dtp, FMT_F, w - nb, fixed_d, -1, 0, digits, ndigits, e,
                                sign_bit, zero_flag);
  dtp->u.scale_factor = saved_scale;
  if (!written) return;

  char* p = write_block(dtp, static_cast<size_t>(nb));
  if (p == nullptr) return;
  if (nb <= RUN) copy_short(p, blank_run, nb);
  else std::memset(p, ' ', static_cast<size_t>(nb));
}

// The data file's field, Ew.d with no exponent width and no scale factor,
// for a normal double and d up to 15: the layout is fixed (blanks, sign, "0",
// point, d digits, "E±dd" or "±ddd"), so it is filled straight from the
// digits with no general placement. It is the general layout exactly: d
// digits shown of d converted, so no second rounding. False where the
// general path must decide (a tie on the shortest digits, a field too
// narrow); nothing is written then.
[[gnu::always_inline]] inline bool write_e_plain(st_parameter_dt* dtp, int w, int d, double m,
                                                 bool sign_bit) {
  char digits[TEXT_SIZE];
  int e;
  if (w > RUN || !shortest_digits(m, d, digits, &e)) return false;
  const sign_t sign = calculate_sign(dtp, sign_bit);
  int nblanks = w - (d + 5) - (sign != S_NONE);  // point, d digits, 4 of exponent
  if (nblanks < 0) return false;
  const bool leadzero = nblanks > 0;
  nblanks -= leadzero;

  char* p = write_block(dtp, static_cast<size_t>(w));
  if (p == nullptr) [[unlikely]] return true;  // reported
  copy_short(p, blank_run, nblanks);
  p += nblanks;
  *p = sign == S_PLUS ? '+' : '-';
  p += sign != S_NONE;
  *p = '0';
  p += leadzero;
  *p++ = dtp->u.current_unit->decimal_status == DECIMAL_COMMA ? ',' : '.';
  copy_short(p, digits, d);
  const int emag = e < 0 ? -e : e;
  put_exponent(p + d, e, 4, emag <= 99);
  return true;
}

}  // namespace

sign_t calculate_sign(st_parameter_dt* dtp, bool negative_flag) {
  if (negative_flag) return S_MINUS;
  // Suppressed, processor-defined and unspecified all show no plus.
  return dtp->u.sign_status == SIGN_PLUS ? S_PLUS : S_NONE;
}

void output_float(st_parameter_dt* dtp, const fnode* f, char* buffer, bool sign_bit,
                  bool zero_flag, int ndigits) {
  place_and_emit(dtp, f->format, f->u.real.w, f->u.real.d, f->u.real.e, dtp->u.scale_factor,
                 buffer + 2, ndigits, decimal_exponent(buffer, ndigits, zero_flag), sign_bit,
                 zero_flag);
}

void output_float_FMT_G_8(st_parameter_dt* dtp, const fnode* f, double m, char* buffer,
                          bool sign_bit, bool zero_flag, int ndigits) {
  select_and_emit(dtp, f->u.real.w, f->u.real.d, f->u.real.e, dtp->u.scale_factor, m, buffer,
                  sign_bit, zero_flag, ndigits, decimal_exponent(buffer, ndigits, zero_flag));
}

void write_infnan(st_parameter_dt* dtp, const fnode* f, bool isnan_flag, bool sign_bit) {
  int nb = f->u.real.w;
  if (nb == 0) nb = 4;
  if (nb < 0) nb = 0;
  char* p = write_block(dtp, static_cast<size_t>(nb));
  if (p == nullptr) return;

  const char* text;
  if (nb < 3) text = nullptr;
  else if (isnan_flag) text = "NaN";  // never signed
  else if (nb == 3) text = sign_bit ? nullptr : "Inf";
  else if (nb < 9) text = sign_bit ? "-Inf" : "+Inf";
  else text = sign_bit ? "-Infinity" : "+Infinity";

  if (text == nullptr) {
    std::memset(p, '*', static_cast<size_t>(nb));
    return;
  }
  size_t len = std::strlen(text);
  size_t blanks = static_cast<size_t>(nb) - len;
  std::memset(p, ' ', blanks);
  std::memcpy(p + blanks, text, len);
}

namespace {

[[gnu::noinline]] void write_float_general(st_parameter_dt* dtp, const fnode* f,
                                           const char* source, int len) {
  if (len != 8) internal_error(&dtp->common, "bad real kind");
  if (f->u.real.d < 0) internal_error(&dtp->common, "Unspecified precision");

  double value;
  std::memcpy(&value, source, sizeof value);
  const bool sign_bit = std::signbit(value);
  if (!std::isfinite(value)) {
    write_infnan(dtp, f, std::isnan(value), sign_bit);
    return;
  }

  const double m = std::fabs(value);

  // Exactly the digits shown for E without a scale factor (the conversion
  // rounds alone); 23 otherwise, rounded again by the placement.
  int ndigits = MAX_DIGITS;
  if (f->format == FMT_E && dtp->u.scale_factor == 0)
    ndigits = std::min(f->u.real.d, MAX_DIGITS);
  // A precision of 0 is refused by the placement before any digit is used.
  ndigits = std::max(ndigits, 1);

  const bool zero_flag = m == 0;
  char buffer[TEXT_SIZE];
  convert(buffer, m, ndigits);
  const int e = decimal_exponent(buffer, ndigits, zero_flag);

  // The free-form default and the data file's E descriptor get copies of
  // the same code with their values as constants, which the compiler
  // folds; everything else takes the general copy.
  const int w = f->u.real.w, d = f->u.real.d, x = f->u.real.e, k = dtp->u.scale_factor;
  if (f->format == FMT_G) {
    if (w == 25 && d == 17 && x == 3 && k == 1)
      select_and_emit(dtp, 25, 17, 3, 1, m, buffer, sign_bit, zero_flag, ndigits, e);
    else
      select_and_emit(dtp, w, d, x, k, m, buffer, sign_bit, zero_flag, ndigits, e);
  } else if (f->format == FMT_E && x == -1 && k == 0) {
    place_and_emit(dtp, FMT_E, w, d, -1, 0, buffer + 2, ndigits, e, sign_bit, zero_flag);
  } else {
    place_and_emit(dtp, f->format, w, d, x, k, buffer + 2, ndigits, e, sign_bit, zero_flag);
  }
}

}  // namespace

void write_float(st_parameter_dt* dtp, const fnode* f, const char* source, int len) {
  // The data file's fields take the short way; all else, and anything it
  // leaves, the general one.
  if (len == 8 && f->format == FMT_E && f->u.real.e == -1 && f->u.real.d > 0 &&
      dtp->u.scale_factor == 0) {
    double value;
    std::memcpy(&value, source, sizeof value);
    const int w = f->u.real.w, d = f->u.real.d;
    // E20.10, the data file's own, gets a copy folded with its values.
    if (std::isfinite(value) &&
        (w == 20 && d == 10 ? write_e_plain(dtp, 20, 10, std::fabs(value), std::signbit(value))
                            : write_e_plain(dtp, w, d, std::fabs(value), std::signbit(value))))
      return;
  }
  write_float_general(dtp, f, source, len);
}

void write_e(st_parameter_dt* dtp, const fnode* f, const char* source, int len) {
  write_float(dtp, f, source, len);
}
