// The conversions without the C++ library's floating-point ones: a double's
// exact decimal value from its bits, rounded to nearest (ties to even) as
// the library rounds; the shortest digits that read back, checked by
// reading them back; and text read by the C library's strtod, which rounds
// correctly, after the same scan std::from_chars makes.
#include "numconv.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace NUMCONV_NAMESPACE {

namespace {

// A double's exact value, v = 0.d1 d2 d3 ... * 10^point, digits without
// leading or trailing zeros (none at all for zero).
struct exact_decimal {
  std::string digits;
  int point = 0;
};

// Big natural numbers in base 10^9, least significant limb first.
constexpr std::uint32_t limb_base = 1000000000;

void multiply(std::vector<std::uint32_t>& n, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : n) {
    std::uint64_t p = static_cast<std::uint64_t>(limb) * factor + carry;
    limb = static_cast<std::uint32_t>(p % limb_base);
    carry = p / limb_base;
  }
  while (carry) {
    n.push_back(static_cast<std::uint32_t>(carry % limb_base));
    carry /= limb_base;
  }
}

void multiply_power(std::vector<std::uint32_t>& n, std::uint32_t base, int times) {
  // The largest power of base that keeps limb * factor within 64 bits.
  std::uint32_t chunk = 1;
  int per_chunk = 0;
  while (static_cast<std::uint64_t>(chunk) * base <= 4000000000u) {
    chunk *= base;
    ++per_chunk;
  }
  for (; times >= per_chunk; times -= per_chunk) multiply(n, chunk);
  std::uint32_t rest = 1;
  for (; times > 0; --times) rest *= base;
  if (rest > 1) multiply(n, rest);
}

exact_decimal exact(double v) {
  exact_decimal d;
  if (v == 0) return d;
  int e2;
  double fraction = std::frexp(v, &e2);  // v = fraction * 2^e2, 0.5 <= fraction < 1
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  e2 -= 53;
  while ((m & 1) == 0) {  // fewer factors to carry
    m >>= 1;
    ++e2;
  }
  std::vector<std::uint32_t> n = {static_cast<std::uint32_t>(m % limb_base),
                                  static_cast<std::uint32_t>(m / limb_base)};
  if (n.back() == 0) n.pop_back();
  // m * 2^e2: for e2 < 0, m * 5^-e2 / 10^-e2.
  int scale = 0;
  if (e2 >= 0) {
    multiply_power(n, 2, e2);
  } else {
    multiply_power(n, 5, -e2);
    scale = -e2;
  }
  std::string text = std::to_string(n.back());
  for (std::size_t i = n.size() - 1; i-- > 0;) {
    std::string limb = std::to_string(n[i]);
    text += std::string(9 - limb.size(), '0') + limb;
  }
  d.point = static_cast<int>(text.size()) - scale;
  while (!text.empty() && text.back() == '0') text.pop_back();
  d.digits = std::move(text);
  return d;
}

// The first n digits (n >= 0) rounded to nearest, ties to even, padded
// with zeros to n digits. A carry out of the first digit moves the point
// (999 to 100, one decade up); for n = 0 the result is "1" a decade up when
// v rounds up to it, else no digit.
// One unit more in the last of r's digits, carried leftwards; past the
// first digit, "1" and zeros a decade up (999 to 100; no digit to "1").
void increment(exact_decimal& r) {
  std::size_t i = r.digits.size();
  while (i > 0 && r.digits[i - 1] == '9') r.digits[--i] = '0';
  if (i > 0) {
    ++r.digits[i - 1];
  } else {
    r.digits = "1" + std::string(r.digits.empty() ? 0 : r.digits.size() - 1, '0');
    ++r.point;
  }
}

exact_decimal rounded(const exact_decimal& d, int n) {
  const auto k = static_cast<std::size_t>(n);
  exact_decimal r{d.digits.substr(0, k), d.point};
  bool up = false;
  if (d.digits.size() > k) {
    char next = d.digits[k];
    bool beyond = d.digits.find_first_not_of('0', k + 1) != std::string::npos;
    bool odd = k > 0 && (r.digits.back() - '0') % 2 == 1;
    up = next > '5' || (next == '5' && (beyond || odd));
  }
  r.digits.resize(k, '0');
  if (up) increment(r);
  return r;
}

// Text appended within [p, last); false when it does not fit.
struct writer {
  char* p;
  char* last;
  bool fits = true;
  void put(const std::string& s) {
    if (static_cast<std::size_t>(last - p) < s.size()) {
      fits = false;
      return;
    }
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  char* end() const { return fits ? p : nullptr; }
};

std::string exponent_text(int e) {
  std::string digits = std::to_string(e < 0 ? -e : e);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return std::string(e < 0 ? "e-" : "e+") + digits;
}

// "d.ddd" with the point after the first digit, then the exponent.
std::string scientific_text(const std::string& digits, int exponent) {
  std::string s(1, digits[0]);
  if (digits.size() > 1) s += "." + digits.substr(1);
  return s + exponent_text(exponent);
}

// v (not negative) in fixed notation with `decimals` digits after the point.
std::string fixed_text(const exact_decimal& d, int decimals) {
  const auto places = static_cast<std::size_t>(decimals);
  int n = d.point + decimals;  // the digits that stay
  exact_decimal r = d.digits.empty() || n < 0 ? exact_decimal{} : rounded(d, n);
  // The digits laid out from the point: zeros before them when the value is
  // below 1, after them up to the point when it is above.
  std::string integer, fraction;
  if (!r.digits.empty()) {
    if (r.point > 0) {
      auto p = static_cast<std::size_t>(r.point);
      integer = r.digits.substr(0, std::min(p, r.digits.size()));
      integer.resize(p, '0');
      if (r.digits.size() > p) fraction = r.digits.substr(p);
    } else {
      fraction = std::string(static_cast<std::size_t>(-r.point), '0') + r.digits;
    }
  }
  if (integer.empty()) integer = "0";
  fraction.resize(places, '0');
  return places > 0 ? integer + "." + fraction : integer;
}

std::string scientific_of(const exact_decimal& d, int precision) {
  if (d.digits.empty())
    return scientific_text(std::string(static_cast<std::size_t>(precision) + 1, '0'), 0);
  exact_decimal r = rounded(d, precision + 1);
  return scientific_text(r.digits, r.point - 1);
}

// As printf's %g: the style by the exponent of the rounded value, then no
// trailing zeros.
std::string general_of(const exact_decimal& d, int precision) {
  int p = precision == 0 ? 1 : precision;
  int x = 0;
  if (!d.digits.empty()) x = rounded(d, p).point - 1;
  std::string s;
  if (p > x && x >= -4) {
    s = fixed_text(d, p - 1 - x);
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
  } else {
    s = scientific_of(d, p - 1);
    std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
      while (mantissa.back() == '0') mantissa.pop_back();
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    s = mantissa + s.substr(e);
  }
  return s;
}

// Does the decimal text read back as v?
bool reads_back(const std::string& text, double v) {
  return std::strtod(text.c_str(), nullptr) == v;
}

std::string non_finite(double v) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  return v < 0 ? "-inf" : "inf";
}

}  // namespace

#ifdef __SIZEOF_INT128__
// v (finite, not negative, below 2^53) in fixed notation with `decimals`
// (at most 20) digits after the point, in 128-bit integers: v = m 2^e, so
// v 10^decimals = m 5^decimals 2^(e + decimals), rounded to nearest, ties
// to even, on the bits shifted out. The pictures' coordinates are all such
// numbers, and the whole expansion of each would cost a hundred times more.
// (A compiler without 128-bit integers, for 32-bit Windows, makes the
// whole expansion.)
std::string small_fixed(double v, int decimals) {
  int e2;
  double fraction = std::frexp(v, &e2);
  auto m = static_cast<unsigned __int128>(std::ldexp(fraction, 53));
  e2 -= 53;
  for (int i = 0; i < decimals; ++i) m *= 5;
  int shift = e2 + decimals;  // m 2^shift, now below 2^(53 + 47 + 20)
  unsigned __int128 q = m;
  if (shift >= 0) {
    q <<= shift;
  } else if (shift > -128) {
    q = m >> -shift;
    unsigned __int128 rest = m - (q << -shift), half = static_cast<unsigned __int128>(1)
                                                       << (-shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  } else {
    q = 0;
  }
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(q % 10)));
    q /= 10;
  } while (q != 0);
  const auto places = static_cast<std::size_t>(decimals);
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  if (places > 0) digits.insert(digits.size() - places, ".");
  return digits;
}
#endif

char* write(char* first, char* last, double v, format f, int precision) {
  writer w{first, last};
  if (!std::isfinite(v)) {
    w.put(non_finite(v));
    return w.end();
  }
  if (std::signbit(v)) w.put("-");
#ifdef __SIZEOF_INT128__
  if (f == format::fixed && precision <= 20 && std::fabs(v) < 0x1p53) {
    w.put(small_fixed(std::fabs(v), precision));
    return w.end();
  }
#endif
  exact_decimal d = exact(std::fabs(v));
  switch (f) {
    case format::scientific: w.put(scientific_of(d, precision)); break;
    case format::fixed: w.put(fixed_text(d, precision)); break;
    case format::general: w.put(general_of(d, precision)); break;
  }
  return w.end();
}

char* write_shortest(char* first, char* last, double v) {
  writer w{first, last};
  if (!std::isfinite(v)) {
    w.put(non_finite(v));
    return w.end();
  }
  if (std::signbit(v)) w.put("-");
  double a = std::fabs(v);
  // A table repeats its floor, 1e-99, hundreds of times: the last value's
  // digits are kept (a thread's own, for the sweep's threads).
  thread_local double last_value = -1;
  thread_local std::string last_text;
  if (a == last_value) {
    w.put(last_text);
    return w.end();
  }
  exact_decimal d = exact(a);
  if (d.digits.empty()) {
    w.put("0e+00");
    return w.end();
  }
  // For n digits, the two candidates around v: its digits cut there, and
  // one unit more; the nearer of those that read back, if either does.
  auto candidate = [&](int n, std::string& out) {
    exact_decimal down{d.digits.substr(0, static_cast<std::size_t>(n)), d.point};
    down.digits.resize(static_cast<std::size_t>(n), '0');
    exact_decimal up = down;
    increment(up);
    auto text = [](const exact_decimal& c) {
      std::string digits = c.digits;
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      return scientific_text(digits, c.point - 1);
    };
    bool exact_cut = d.digits.size() <= static_cast<std::size_t>(n);
    std::string t_down = text(down), t_up = text(up);
    bool ok_down = exact_cut || reads_back(t_down, a), ok_up = !exact_cut && reads_back(t_up, a);
    if (ok_down && ok_up) {
      // The nearer: v's digits past n against half a unit.
      exact_decimal r = rounded(d, n);
      out = r.point == down.point && r.digits == down.digits ? t_down : t_up;
    } else if (ok_down || ok_up) {
      out = ok_down ? t_down : t_up;
    }
    return ok_down || ok_up;
  };
  // A candidate of n digits that reads back is one of n + 1 digits too,
  // and lies on the same side of v as one of those, within the values that
  // read back as v: the counts that read back run from the fewest up to 17,
  // which always does. So the fewest is found by halving, a handful of
  // reads rather than one or two for every count.
  std::string best;
  int lo = 1, hi = 17;
  if (!candidate(hi, best)) best = scientific_of(d, 16);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    std::string t;
    if (candidate(mid, t)) {
      hi = mid;
      best = std::move(t);
    } else {
      lo = mid + 1;
    }
  }
  last_value = a;
  last_text = best;
  w.put(best);
  return w.end();
}

read_result read(const char* first, const char* last, double& v) {
  // The scan std::from_chars makes of the general format.
  const char* p = first;
  if (p < last && *p == '-') ++p;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  auto word = [&](const char* at, const char* w) {
    std::size_t n = std::strlen(w);
    if (static_cast<std::size_t>(last - at) < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (lower(at[i]) != w[i]) return false;
    return true;
  };
  const char* end = p;
  if (word(p, "infinity")) {
    end = p + 8;
  } else if (word(p, "inf")) {
    end = p + 3;
  } else if (word(p, "nan")) {
    end = p + 3;
    // nan(n-char-sequence)
    if (end < last && *end == '(') {
      const char* q = end + 1;
      while (q < last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
      if (q < last && *q == ')') end = q + 1;
    }
  } else {
    const char* q = p;
    int digits = 0;
    while (q < last && *q >= '0' && *q <= '9') ++q, ++digits;
    if (q < last && *q == '.') {
      ++q;
      while (q < last && *q >= '0' && *q <= '9') ++q, ++digits;
    }
    if (digits == 0) return {first, false, false};
    end = q;
    if (q < last && (*q == 'e' || *q == 'E')) {
      const char* r = q + 1;
      if (r < last && (*r == '+' || *r == '-')) ++r;
      const char* s = r;
      while (r < last && *r >= '0' && *r <= '9') ++r;
      if (r > s) end = r;
    }
  }
  std::string text(first, end);
  errno = 0;
  double x = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE && (std::isinf(x) || x == 0)) return {end, true, true};
  v = x;
  return {end, true, false};
}

}  // namespace NUMCONV_NAMESPACE
