// The digits stage of the number fields: the significant decimal digits of a
// double, correctly rounded, and the one rule that rounds a digit string
// again when a field shows fewer of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

// Digits the layout takes whenever it rounds the string again itself: more
// than any field shows of a double's value.
inline constexpr int MAX_DIGITS = 23;
// Every double has at most 767 significant decimal digits, so this many are
// its exact value.
inline constexpr int EXACT_DIGITS = 767;
// Room a digit buffer needs beyond its ndigits: the conversions make
// fixed-size moves past the digits they keep.
inline constexpr int DIGITS_SLACK = 32;

// "00" to "99".
inline constexpr char digit_pairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
    "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
    "888990919293949596979899";
// The two digits of v, below 100.
inline const char* digit_pair(uint32_t v) { return digit_pairs + 2 * static_cast<size_t>(v); }

// m (finite, not negative) rounded to nearest, ties to even, to ndigits
// significant digits, 1 to EXACT_DIGITS: digits holds d1 d2 ... d(ndigits)
// (not terminated; room for ndigits + DIGITS_SLACK) and the result is e with
// m = 0.d1d2... * 10^e. Zero gives ndigits zeros and e = 0. Defined below.
[[gnu::always_inline]] inline int round_digits(double m, int ndigits, char* digits);

// The second rounding: the string shortened to its first n digits (n >= 0; digit
// n exists), half up on digit n; the digits after it are deliberately not
// looked at. True when the rounding carried into a new decade: the n digits are
// then "1" and zeros (digits[0] is '1' also when n is 0).
inline bool round_half_up(char* digits, int n) {
  if (digits[n] < '5') return false;
  int i = n - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
    return false;
  }
  digits[0] = '1';  // 9.99... -> 1.00..., one decade up
  return true;
}

// A 128-bit unsigned value as two halves.
struct wide {
  uint64_t hi, lo;
};

// a * b in full, from 32-bit pieces: for compilers without a 128-bit type.
constexpr wide mul_64x64_portable(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xffffffff, a1 = a >> 32, b0 = b & 0xffffffff, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // The middle column: three 32-bit parts, which cannot overflow 64 bits.
  const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffff)};
}

// a * b in full: the only product wider than 64 bits the engine makes.
[[gnu::always_inline]] inline wide mul_64x64(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
  return mul_64x64_portable(a, b);
#endif
}

// The exact integer path is defined here, inline, so that a caller asking
// for a constant number of digits gets it folded; the shortest-digits and
// library paths are in digits.cpp.
namespace digits_detail {

// 10^0 to 10^19, the powers that fit in 64 bits.
inline constexpr auto pow10_u64 = [] {
  struct table {
    uint64_t v[20];
  } t{};
  t.v[0] = 1;
  for (int k = 1; k < 20; ++k) t.v[k] = t.v[k - 1] * 10;
  return t;
}();

// 5^k for k = 0 .. 27, the powers that fit in 64 bits.
inline constexpr int POW5_MAX = 27;
inline constexpr auto pow5_u64 = [] {
  struct table {
    uint64_t v[POW5_MAX + 1];
  } t{};
  t.v[0] = 1;
  for (int k = 1; k <= POW5_MAX; ++k) t.v[k] = t.v[k - 1] * 5;
  return t;
}();

// The most digits the exact path keeps in its 64-bit integer.
inline constexpr int HEAD_DIGITS = 18;

// p / 2^sh for sh in 1 .. 127, and whether that fits in 64 bits.
[[gnu::always_inline]] inline bool fits_shifted(wide p, int sh) {
  return sh >= 64 || (p.hi >> sh) == 0;
}
[[gnu::always_inline]] inline uint64_t shifted(wide p, int sh) {
  return sh >= 64 ? p.hi >> (sh - 64) : (p.lo >> sh) | (p.hi << (64 - sh));
}

// Where the bits p mod 2^sh, shifted out, lie against one half (2^(sh-1)),
// for sh in 1 .. 127: below (-1), on it (0) or above (1).
[[gnu::always_inline]] inline int against_half(wide p, int sh) {
  const int b = sh - 1;
  uint64_t bit, below;
  if (b >= 64) {
    bit = (p.hi >> (b - 64)) & 1;
    below = (p.hi & ((uint64_t{1} << (b - 64)) - 1)) | p.lo;
  } else {
    bit = (p.lo >> b) & 1;
    below = p.lo & ((uint64_t{1} << b) - 1);
  }
  if (bit == 0) return -1;
  return below != 0 ? 1 : 0;
}

// The count (at most 8) lowest decimal digits of v, two at a time from the right.
[[gnu::always_inline]] inline void put_short_decimal(char* p, uint32_t v, int count) {
  for (int i = count - 1; i > 0; i -= 2) {
    std::memcpy(p + i - 1, digit_pair(v % 100), 2);
    v /= 100;
  }
  if (count & 1) p[0] = static_cast<char>('0' + v);
}

// The eight decimal digits of v, below 10^8.
[[gnu::always_inline]] inline void put_8_decimal(char* p, uint32_t v) {
  const uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(p, digit_pair(high / 100), 2);
  std::memcpy(p + 2, digit_pair(high % 100), 2);
  std::memcpy(p + 4, digit_pair(low / 100), 2);
  std::memcpy(p + 6, digit_pair(low % 100), 2);
}

// The count (at most 18) lowest decimal digits of v: eight at a time in
// 32-bit arithmetic, from the right.
[[gnu::always_inline]] inline void put_decimal(char* p, uint64_t v, int count) {
  while (count > 8) {
    count -= 8;
    put_8_decimal(p + count, static_cast<uint32_t>(v % 100000000));
    v /= 100000000;
  }
  put_short_decimal(p, static_cast<uint32_t>(v), count);
}

// A normal double as the integer and power of two it is exactly: m = M 2^q.
struct binary_form {
  uint64_t mantissa;  // 53 bits, the leading one included
  int q;
};
[[gnu::always_inline]] inline binary_form binary_parts(double m) {
  uint64_t bits;
  std::memcpy(&bits, &m, sizeof bits);
  return {(bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52),
          static_cast<int>((bits >> 52) & 0x7ff) - 1075};
}

// The exact rounding of a normal m to head + tail digits in plain integer
// arithmetic, for the decades where it fits: m = M 2^q exactly, so
// m 10^k = (M 5^k) 2^(q+k), an integer product shifted. With k = head - 1 - E
// for m's decimal exponent E, the integer part n holds the first head digits
// (at most 18); the fraction shifted out, times 10^tail, gives the tail digits
// after them. The bits left over say exactly whether the rest lies below, on
// or above half a unit of the last digit. 5^k must fit in 64 bits, so m from
// about 10^(head-28) up to 10^head. False outside that range.
[[gnu::always_inline]] inline bool exact_split_digits(double m, int head, int tail, char* digits,
                                                      int* e) {
  if (!(m >= std::numeric_limits<double>::min())) return false;
  const auto [mantissa, q] = binary_parts(m);
  // m's decimal exponent E, or E - 1: log10(2) is 78913 / 2^18 closely
  // enough for the exponents of this range (outside it the result may be
  // E + 1, which ends in the fallback below).
  int E = ((q + 52) * 78913) >> 18;
  int k = head - 1 - E;
  if (k < 0 || k > POW5_MAX) return false;
  const uint64_t low = pow10_u64.v[head - 1], high = pow10_u64.v[head];
  for (;;) {
    const wide p = mul_64x64(mantissa, pow5_u64.v[k]);
    const int s = q + k;
    uint64_t n, x = 0;  // the head digits and the tail digits
    if (s >= 0) {
      // An integer, below 10^19 for an E at most one too low: nothing is
      // shifted out, the tail digits are zeros.
      if (p.hi != 0 || s > 10 || p.lo > UINT64_MAX >> s) return false;
      n = p.lo << s;
    } else {
      if (-s > 127 || !fits_shifted(p, -s)) return false;
      n = shifted(p, -s);
    }
    if (n >= high) {  // E was one too low: again with one digit less
      if (k == 0) return false;
      --k;
      ++E;
      continue;
    }
    if (n < low) return false;  // E one too high: not in this range
    if (s < 0) {
      const int sh = -s;
      if (tail == 0) {
        const int half = against_half(p, sh);
        n += half > 0 || (half == 0 && (n & 1) != 0);  // ties to even
      } else {
        // n holds 18 digits, so at most 60 bits were shifted out.
        if (sh > 64) return false;
        const uint64_t fraction = sh == 64 ? p.lo : p.lo & ((uint64_t{1} << sh) - 1);
        const wide t = mul_64x64(fraction, pow10_u64.v[tail]);
        x = shifted(t, sh);
        const int half = against_half(t, sh);
        x += half > 0 || (half == 0 && (x & 1) != 0);
        if (x == pow10_u64.v[tail]) {
          x = 0;
          ++n;
        }
      }
      if (n == high) {  // 9.99... rounded up to a new decade
        n = low;
        ++E;
      }
    }
    put_decimal(digits, n, head);
    if (tail > 0) put_decimal(digits + head, x, tail);
    *e = E + 1;
    return true;
  }
}

// Up to 18 digits come from the integer part alone; more take 18 from it
// and the rest (up to five, as MAX_DIGITS asks) from the fraction.
[[gnu::always_inline]] inline bool exact_digits(double m, int ndigits, char* digits, int* e) {
  if (ndigits <= HEAD_DIGITS) return exact_split_digits(m, ndigits, 0, digits, e);
  if (ndigits <= MAX_DIGITS)
    return exact_split_digits(m, HEAD_DIGITS, ndigits - HEAD_DIGITS, digits, e);
  return false;
}

// The shortest-digits path, then the library's conversion.
int round_digits_converted(double m, int ndigits, char* digits);

}  // namespace digits_detail

[[gnu::always_inline]] inline int round_digits(double m, int ndigits, char* digits) {
  int e;
  if (digits_detail::exact_digits(m, ndigits, digits, &e)) return e;
  return digits_detail::round_digits_converted(m, ndigits, digits);
}
