// Exact decimal expansions by big-integer arithmetic, and the reference number
// fields built on them.
#include "exact_decimal.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// ------------------------------------------------------------ big integers

// Little-endian base 2^32; no leading zero limbs.
using limbs = std::vector<uint32_t>;

void multiply_small(limbs& a, uint32_t m) {
  uint64_t carry = 0;
  for (uint32_t& l : a) {
    uint64_t p = static_cast<uint64_t>(l) * m + carry;
    l = static_cast<uint32_t>(p);
    carry = p >> 32;
  }
  if (carry != 0) a.push_back(static_cast<uint32_t>(carry));
}

void shift_left(limbs& a, int bits) {
  int whole = bits / 32;
  int part = bits % 32;
  if (part != 0) {
    uint32_t carry = 0;
    for (uint32_t& l : a) {
      uint32_t next = (l << part) | carry;
      carry = l >> (32 - part);
      l = next;
    }
    if (carry != 0) a.push_back(carry);
  }
  a.insert(a.begin(), static_cast<size_t>(whole), 0u);
}

// Decimal digits of a, most significant first ("" for zero).
std::string to_decimal(limbs a) {
  constexpr uint32_t chunk = 1000000000;  // nine digits per division
  std::string reversed;
  while (!a.empty()) {
    uint64_t rem = 0;
    for (size_t i = a.size(); i-- > 0;) {
      uint64_t cur = (rem << 32) | a[i];
      a[i] = static_cast<uint32_t>(cur / chunk);
      rem = cur % chunk;
    }
    while (!a.empty() && a.back() == 0) a.pop_back();
    for (int k = 0; k < 9; ++k) {
      reversed.push_back(static_cast<char>('0' + rem % 10));
      rem /= 10;
    }
  }
  while (!reversed.empty() && reversed.back() == '0') reversed.pop_back();
  return std::string(reversed.rbegin(), reversed.rend());
}

// ------------------------------------------------------------ digit strings

// Adds one unit in the last place of a string of digits; true when every
// digit was 9 (the string is then "1000...", same length).
bool increment(std::string& s) {
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] != '9') {
      ++s[i];
      return false;
    }
    s[i] = '0';
  }
  if (!s.empty()) s[0] = '1';
  return true;
}

char digit_at(const std::string& s, int i) {
  return i >= 0 && i < static_cast<int>(s.size()) ? s[static_cast<size_t>(i)] : '0';
}

std::string padded(std::string s, int n) {
  if (static_cast<int>(s.size()) < n) s.append(static_cast<size_t>(n) - s.size(), '0');
  return s;
}

// The exponent text of the conversion "%+0*d": sign, then zero-padded digits.
std::string signed_digits(int e, int width) {
  std::string mag = std::to_string(std::abs(e));
  return (e < 0 ? "-" : "+") +
         std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(mag.size()))), '0') +
         mag;
}

struct classified {
  bool nan = false;
  bool inf = false;
  bool negative = false;  // the sign bit, so -0 and a negative NaN count
};

classified classify(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  classified c;
  c.negative = (bits >> 63) != 0;
  bool top = ((bits >> 52) & 0x7ff) == 0x7ff;
  bool frac = (bits & ((uint64_t{1} << 52) - 1)) != 0;
  c.nan = top && frac;
  c.inf = top && !frac;
  return c;
}

std::string infnan_field(const classified& c, int w) {
  int nb = w == 0 ? 4 : w;
  std::string text;
  if (nb < 3) return std::string(static_cast<size_t>(nb), '*');
  if (c.nan) {
    text = "NaN";
  } else if (nb == 3) {
    text = c.negative ? "***" : "Inf";
  } else if (nb < 9) {
    text = c.negative ? "-Inf" : "+Inf";
  } else {
    text = c.negative ? "-Infinity" : "+Infinity";
  }
  return std::string(static_cast<size_t>(nb) - text.size(), ' ') + text;
}

// ------------------------------------------------------------ free-form field

constexpr int CONVERTED_DIGITS = 23;
constexpr int LIST_WIDTH = 25;
constexpr int LIST_DIGITS = 17;  // d of the default descriptor
constexpr int LIST_EXP_DIGITS = 3;

// Where the shown digits come from: the 23-digit conversion re-rounded half up
// on one digit (what the runtime does), or the exact value rounded once.
struct digit_source {
  std::string digits;  // significant digits, without the padding zeros
  int e = 0;           // value = 0.digits * 10^e; 0 for zero
  bool once = false;
};

// The first n digits as shown; true when rounding carried into a new decade
// (the digits are then "1" and zeros).
bool shown_digits(const digit_source& src, int n, std::string& out) {
  if (src.once) {
    exact_decimal r = round_to_even(exact_decimal{src.digits, src.e}, n);
    out = padded(r.digits, n);
    return r.exponent != src.e;
  }
  if (n >= CONVERTED_DIGITS) {  // no second rounding: used as they are
    out = padded(src.digits, n);
    return false;
  }
  out = padded(src.digits, n);
  bool up = digit_at(src.digits, n) >= '5';  // only this one digit decides
  out.resize(static_cast<size_t>(n));
  return up && increment(out);
}

// Fixed layout at scale factor 0, d digits after the point, width w.
std::string fixed_field(const digit_source& src, bool negative, bool zero, int w, int d) {
  int nbefore = zero ? 0 : src.e;
  int nzero = 0;
  int nafter = d;
  if (nbefore < 0) {
    nzero = std::min(-nbefore, d);
    nafter = d - nzero;
    nbefore = 0;
  }
  int n = nbefore + nafter;
  std::string digits;
  if (zero) {
    digits = std::string(static_cast<size_t>(n), '0');
  } else if (shown_digits(src, n, digits)) {
    if (nzero > 0) {
      --nzero;
      ++nafter;
    } else {
      ++nbefore;
    }
  }
  int nblanks = w - (nbefore + nzero + nafter + 1) - (negative ? 1 : 0);
  if (nblanks < 0) return std::string(static_cast<size_t>(w), '*');
  bool leadzero = nbefore == 0 && nblanks > 0;
  if (leadzero) --nblanks;
  std::string f(static_cast<size_t>(nblanks), ' ');
  if (negative) f += '-';
  if (leadzero) f += '0';
  int pos = 0;
  for (int i = 0; i < nbefore; ++i) f += digit_at(digits, pos++);
  f += '.';
  f.append(static_cast<size_t>(nzero), '0');
  for (int i = 0; i < nafter; ++i) f += digit_at(digits, pos++);
  return f;
}

// Exponent layout at scale factor 1: d1.d2...d18E+xxx.
std::string exponent_field(const digit_source& src, bool negative) {
  int e = src.e - 1;  // scale factor 1 moves one digit before the point
  int n = 1 + LIST_DIGITS;
  std::string digits;
  if (shown_digits(src, n, digits)) ++e;
  if (std::to_string(std::abs(e)).size() > static_cast<size_t>(LIST_EXP_DIGITS)) {
    return std::string(LIST_WIDTH, '*');
  }
  std::string body =
      digits.substr(0, 1) + "." + digits.substr(1) + "E" + signed_digits(e, LIST_EXP_DIGITS);
  if (negative) body = "-" + body;
  int nblanks = LIST_WIDTH - static_cast<int>(body.size());
  if (nblanks < 0) return std::string(LIST_WIDTH, '*');
  return std::string(static_cast<size_t>(nblanks), ' ') + body;
}

// 10^(k-1) * (1 - 0.5/P), P = 10^17: from here on, m rounded to 17 digits
// reaches 10^(k-1). Exactly 0.999999999999999995 * 10^(k-1).
exact_decimal bound(int k) { return make_decimal(std::string(LIST_DIGITS, '9') + "5", k - 1); }

std::string list_real(double v, bool once) {
  classified c = classify(v);
  if (c.nan || c.inf) return infnan_field(c, LIST_WIDTH);
  exact_decimal m = exact_expansion(v);
  bool zero = m.digits.empty();
  digit_source src;
  src.once = once;
  if (once) {
    src.digits = m.digits;
    src.e = m.exponent;
  } else if (!zero) {
    exact_decimal r = round_to_even(m, CONVERTED_DIGITS);
    src.digits = r.digits;
    src.e = r.exponent;
  }
  constexpr int trailing = LIST_EXP_DIGITS + 2;  // the room an exponent would take
  const std::string tail(trailing, ' ');
  if (zero)
    return fixed_field(src, c.negative, true, LIST_WIDTH - trailing, LIST_DIGITS - 1) + tail;
  // The layout is chosen on the exact magnitude, whatever the digits are.
  if (compare_exact(m, bound(0)) < 0 || compare_exact(m, bound(LIST_DIGITS + 1)) >= 0) {
    return exponent_field(src, c.negative);
  }
  int mid = 1;
  while (compare_exact(m, bound(mid)) >= 0) ++mid;  // smallest k with m < B(k)
  return fixed_field(src, c.negative, false, LIST_WIDTH - trailing, LIST_DIGITS + 1 - mid) + tail;
}

}  // namespace

exact_decimal make_decimal(std::string digits, int exponent) {
  size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return {};
  digits.erase(0, lead);
  exponent -= static_cast<int>(lead);
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

exact_decimal exact_expansion(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
  assert(biased != 0x7ff);
  int e2 = -1074;
  if (biased != 0) {
    mant |= uint64_t{1} << 52;
    e2 = biased - 1075;
  }
  if (mant == 0) return {};
  while ((mant & 1) == 0) {
    mant >>= 1;
    ++e2;
  }
  limbs n{static_cast<uint32_t>(mant)};
  if ((mant >> 32) != 0) n.push_back(static_cast<uint32_t>(mant >> 32));
  int point = 0;  // value = n * 10^point
  if (e2 >= 0) {
    shift_left(n, e2);
  } else {
    // m * 2^-k = m * 5^k / 10^k
    constexpr uint32_t pow5_13 = 1220703125;
    int k = -e2;
    for (; k >= 13; k -= 13) multiply_small(n, pow5_13);
    uint32_t rest = 1;
    for (; k > 0; --k) rest *= 5;
    multiply_small(n, rest);
    point = e2;
  }
  std::string d = to_decimal(n);
  return make_decimal(d, static_cast<int>(d.size()) + point);
}

exact_decimal round_to_even(const exact_decimal& x, int n) {
  assert(n >= 1);
  if (static_cast<int>(x.digits.size()) <= n) return x;
  std::string kept = x.digits.substr(0, static_cast<size_t>(n));
  char next = x.digits[static_cast<size_t>(n)];
  // Trailing zeros are stripped, so anything after `next` is nonzero.
  bool beyond = static_cast<int>(x.digits.size()) > n + 1;
  bool odd = ((kept.back() - '0') & 1) != 0;
  bool up = next > '5' || (next == '5' && (beyond || odd));
  int exponent = x.exponent;
  if (up && increment(kept)) ++exponent;
  return make_decimal(kept, exponent);
}

int compare_exact(const exact_decimal& a, const exact_decimal& b) {
  bool za = a.digits.empty();
  bool zb = b.digits.empty();
  if (za || zb) return za && zb ? 0 : (za ? -1 : 1);
  if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
  // Without trailing zeros, plain string order is numeric order.
  int c = a.digits.compare(b.digits);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string reference_e_field(double v, int w, int d) {
  classified c = classify(v);
  if (c.nan || c.inf) return infnan_field(c, w);
  exact_decimal m = exact_expansion(v);
  bool zero = m.digits.empty();
  int ndigits = std::min(d, CONVERTED_DIGITS);
  exact_decimal r = round_to_even(m, ndigits);  // the conversion's own rounding
  int e = zero ? 0 : r.exponent;
  std::string expfield;
  if (std::abs(e) <= 99) {
    expfield = "E" + signed_digits(e, 2);
  } else if (std::abs(e) <= 999) {
    expfield = signed_digits(e, 3);
  } else {
    return std::string(static_cast<size_t>(w), '*');
  }
  int nblanks = w - (d + static_cast<int>(expfield.size()) + 1) - (c.negative ? 1 : 0);
  if (nblanks < 0) return std::string(static_cast<size_t>(w), '*');
  bool leadzero = nblanks > 0;
  if (leadzero) --nblanks;
  std::string f(static_cast<size_t>(nblanks), ' ');
  if (c.negative) f += '-';
  if (leadzero) f += '0';
  f += '.';
  f += padded(r.digits, d);  // beyond the converted digits: zeros
  return f + expfield;
}

std::string reference_list_real(double v) { return list_real(v, false); }

std::string reference_list_real_single_rounding(double v) { return list_real(v, true); }
