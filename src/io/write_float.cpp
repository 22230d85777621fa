// The number field engine, the layout stage: E, F and G fields of one double
// from its digits (digits.h), with sign, exponent field, asterisks,
// infinities and NaNs.
#include "write_float.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "digits.h"
#include "error.h"
#include "record.h"
#include "runtime_options.h"

namespace {

// Whether the magnitude has at most x decimal digits.
inline bool fits_digits(int magnitude, int x) {
  static constexpr int limit[] = {1,      10,      100,      1000,      10000,
                                  100000, 1000000, 10000000, 100000000, 1000000000};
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

// e + top from the exact decimal expansion of m. This converts m a second
// time, deliberately and rarely: only a 23-digit string that agrees with the
// bound's throughout comes here, and only m's exact digits can say on which
// side of the bound it lies. The result cannot contradict the first string:
// that string is the correct rounding of these digits, and as it agrees with
// the bound's it is not "1" and zeros, so it did not carry into a new decade
// and both conversions give m the same exponent.
int exact_reach(double m, int d) {
  char exact[EXACT_DIGITS + DIGITS_SLACK];
  const int e = round_digits(m, EXACT_DIGITS, exact);
  bool below;
  int i = first_difference(exact, EXACT_DIGITS, d, &below);
  // No difference in all the digits m has: m equals the bound (a tie, which
  // counts as reaching it) unless the bound has nonzero digits further on.
  bool top = i < EXACT_DIGITS ? !below : d < EXACT_DIGITS;
  return e + top;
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
    std::memcpy(p, digit_pair(v), 2);
  } else if (count == 3) {
    p[0] = static_cast<char>('0' + v / 100);
    std::memcpy(p + 1, digit_pair(v % 100), 2);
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

sign_t calculate_sign(st_parameter_dt* dtp, bool negative_flag) {
  if (negative_flag) return S_MINUS;
  // Suppressed, processor-defined and unspecified all show no plus.
  return dtp->u.sign_status == SIGN_PLUS ? S_PLUS : S_NONE;
}

// The layout of a field: an FMT_E or FMT_F layout of width w and d digits, x
// exponent digits (-1: none given), under scale factor k.
struct field_shape {
  format_token format;
  int w, d, x, k;
};

// The value a field shows: the digits stage's string of ndigits digits (room
// for DIGITS_SLACK more) and its exponent e, the value's sign bit, and
// whether it is zero.
struct field_value {
  char* digits;
  int ndigits, e;
  bool sign_bit, zero_flag;
};

// Placement, second rounding and emission of one finite value. Inlined, so
// that the data file's field gets a copy folded with its constants.
[[gnu::always_inline]] inline void put_field(st_parameter_dt* dtp, const field_shape& shape,
                                             field_value v) {
  const format_token format = shape.format;
  const int w = std::max(shape.w, 0), d = shape.d, x = shape.x, k = shape.k;
  char* const digits = v.digits;
  int ndigits = v.ndigits, e = v.e;
  const bool sign_bit = v.sign_bit, zero_flag = v.zero_flag;
  int nbefore, nzero, nafter;
  bool exponent;
  // Set when even the first digit lies beyond the last place shown: the
  // first digit not shown is then an implicit 0 and nothing rounds up.
  bool beyond = false;

  if (format == FMT_E) {
    if (k == 0 && d <= 0)
      generate_error(&dtp->common, LIBERROR_FORMAT,
                     "Precision not greater than zero in format specifier 'E' or 'D'");
    if (k <= -d || k > d + 1)
      generate_error(&dtp->common, LIBERROR_FORMAT,
                     "Scale factor out of range in format specifier 'E' or 'D'");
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

  // Fewer digits shown than converted: the second rounding. A carry into a
  // new decade leaves "1" and zeros, which the layout absorbs: a higher
  // exponent, one leading zero after the point less, or one more digit
  // before it.
  const int n = nbefore + nafter;
  if (n < ndigits) {
    const bool new_decade = !beyond && round_half_up(digits, n);
    ndigits = n;
    if (new_decade) [[unlikely]] {
      ndigits = std::max(n, 1);
      if (exponent) {
        ++e;
      } else if (nzero > 0) {
        --nzero;
        ++nafter;
      } else {
        ++nbefore;
      }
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
  if (nblanks < 0 || edigits == -1) [[unlikely]] {
    std::memset(p, '*', static_cast<size_t>(w));
    return;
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
  } else {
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
}

// put_field for any descriptor: one copy that every other field shares.
[[gnu::noinline]] void put_any_field(st_parameter_dt* dtp, const field_shape& shape,
                                     field_value v) {
  put_field(dtp, shape, v);
}

// The generalized selection between the fixed and the exponent layout of a G
// descriptor of width w, d digits and x exponent digits, under scale factor
// k, for the magnitude m and its digits.
void put_general_field(st_parameter_dt* dtp, const field_shape& shape, double m, field_value v) {
  const int w = shape.w, d = shape.d, x = shape.x;
  const bool zero_flag = v.zero_flag;
  // m >= B(k) exactly when k <= reach; a tie with a bound counts as reaching it.
  const int reach = zero_flag ? 0 : bound_reach(m, v.digits, v.ndigits, v.e, d);

  // Below B(0) = 0.1 * (1 - 0.5/P), or from B(d + 1) = P - 0.5 on.
  bool exponent_layout =
      zero_flag ? (compile_options.allow_std & 16) == 0 : reach < 0 || reach >= d + 1;
  if (exponent_layout) {
    put_any_field(dtp, {FMT_E, w, d, x, shape.k}, v);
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
  const int fixed_d = std::max(zero_flag ? d - 1 : d + 1 - mid, 0);
  put_any_field(dtp, {FMT_F, w - nb, fixed_d, -1, 0}, v);

  char* p = write_block(dtp, static_cast<size_t>(nb));
  if (nb <= RUN)
    copy_short(p, blank_run, nb);
  else
    std::memset(p, ' ', static_cast<size_t>(nb));
}

// A plain E field of a finite value: what put_field does for an E
// descriptor without scale factor or exponent width and with exactly the
// digits converted, with all the layout but the sign settled by the plan.
// The field is [blanks][sign]["0"]"."[d digits][exponent]: a double's
// decimal exponent has at most three digits, so its field is always 4
// characters, "E+dd" below 100 and "+ddd" from there.
[[gnu::noinline]] void put_plain_e(st_parameter_dt* dtp, const fnode* f, double value) {
  const int w = f->u.real.w, d = f->u.real.d;
  const bool sign_bit = std::signbit(value);
  const double m = std::fabs(value);
  char digits[MAX_DIGITS + DIGITS_SLACK];
  const int e = round_digits(m, d, digits);
  // A zero shows its sign bit only under sign_zero.
  const bool negative = sign_bit && (m != 0 || compile_options.sign_zero == 1);
  const char sign = dtp->u.field_sign[negative];
  const bool has_sign = sign != ' ';
  int nblanks = f->plan.blanks - has_sign;
  char* p = write_block(dtp, static_cast<size_t>(w));
  if (nblanks < 0) [[unlikely]] {
    std::memset(p, '*', static_cast<size_t>(w));
    return;
  }
  const bool leadzero = nblanks > 0;
  nblanks -= leadzero;
  copy_short(p, blank_run, nblanks);
  p += nblanks;
  *p = sign;
  p += has_sign;
  *p = '0';
  p += leadzero;
  *p++ = dtp->u.field_point;
  copy_short(p, digits, d);
  put_exponent(p + d, e, 4, e >= -99 && e <= 99);
}

// Every other finite field; in line in write_float, which saves a call.
[[gnu::always_inline]] inline void put_other_field(st_parameter_dt* dtp, const fnode* f, double m,
                                                   bool sign_bit) {
  const int w = f->u.real.w, d = f->u.real.d, x = f->u.real.e, k = dtp->u.scale_factor;
  // Exactly the digits shown for E without a scale factor (the digits stage
  // rounds alone; a precision of 0 is refused by the layout before any digit
  // is used), with the layout in line: with the format and scale factor
  // known it costs about 100 instructions a field less than the shared copy.
  // MAX_DIGITS otherwise, rounded again by the layout; a constant here, so
  // the free-form field's digits are straight-line code.
  const bool zero_flag = m == 0;
  char digits[MAX_DIGITS + DIGITS_SLACK];
  if (f->format == FMT_E && k == 0) {
    const int ndigits = std::clamp(d, 1, MAX_DIGITS);
    const int e = round_digits(m, ndigits, digits);
    put_field(dtp, {FMT_E, w, d, x, 0}, {digits, ndigits, e, sign_bit, zero_flag});
    return;
  }
  const int e = round_digits(m, MAX_DIGITS, digits);
  const field_value v{digits, MAX_DIGITS, e, sign_bit, zero_flag};
  if (f->format == FMT_G)
    put_general_field(dtp, {FMT_G, w, d, x, k}, m, v);
  else
    put_any_field(dtp, {f->format, w, d, x, k}, v);
}

// An infinity or NaN in a field of width u.real.w.
void write_infnan(st_parameter_dt* dtp, const fnode* f, bool isnan_flag, bool sign_bit) {
  int nb = f->u.real.w;
  if (nb == 0) nb = 4;
  if (nb < 0) nb = 0;
  char* p = write_block(dtp, static_cast<size_t>(nb));

  const char* text;
  if (nb < 3)
    text = nullptr;
  else if (isnan_flag)
    text = "NaN";  // never signed
  else if (nb == 3)
    text = sign_bit ? nullptr : "Inf";
  else if (nb < 9)
    text = sign_bit ? "-Inf" : "+Inf";
  else
    text = sign_bit ? "-Infinity" : "+Infinity";

  if (text == nullptr) {
    std::memset(p, '*', static_cast<size_t>(nb));
    return;
  }
  size_t len = std::strlen(text);
  size_t blanks = static_cast<size_t>(nb) - len;
  std::memset(p, ' ', blanks);
  std::memcpy(p + blanks, text, len);  // NOLINT(bugprone-not-null-terminated-result): a field
}

}  // namespace

void write_float(st_parameter_dt* dtp, const fnode* f, const char* source, int len) {
  if (len != 8) internal_error(&dtp->common, "bad real kind");
  if (f->u.real.d < 0) internal_error(&dtp->common, "Unspecified precision");

  double value;
  std::memcpy(&value, source, sizeof value);
  const bool sign_bit = std::signbit(value);
  if (!std::isfinite(value)) {
    write_infnan(dtp, f, std::isnan(value), sign_bit);
    return;
  }
  put_other_field(dtp, f, std::fabs(value), sign_bit);
}

void put_three_digit_exponent(char* p, int e) { put_exponent(p, e, 4, false); }

void plan_field(fnode* f) {
  f->plan = {};
  if (f->format != FMT_E) return;
  const int w = f->u.real.w, d = f->u.real.d;
  if (f->u.real.e != -1 || d < 1 || d > MAX_DIGITS || w < 0 || w > RUN) return;
  f->plan.blanks = static_cast<int8_t>(w - d - 5);  // the point, the digits, the exponent; a "0"
  f->plan.kind = w == 20 && d == 10 ? WAY_E_20_10 : WAY_PLAIN_E;
}

void write_e(st_parameter_dt* dtp, const fnode* f, const char* source, int len) {
  // A format here has no P descriptor: its statement's scale factor stays 0.
  assert(dtp->u.scale_factor == 0);
  double value;
  std::memcpy(&value, source, sizeof value);
  if (f->plan.kind != WAY_GENERAL && len == 8 && std::isfinite(value)) [[likely]] {
    if (f->plan.kind == WAY_E_20_10)
      put_e_20_10(dtp, value);
    else
      put_plain_e(dtp, f, value);
    return;
  }
  write_float(dtp, f, source, len);
}
