// The digits of the number fields, checked against an exact big-integer
// reference over many doubles: random bits, subnormals, powers of ten and
// values built to sit next to rounding ties; the digits stage alone at every
// count, and its wide product.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "digits.h"
#include "exact_decimal.h"
#include "runtime_fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int SLOWDOWN = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int SLOWDOWN = 4;
#else
constexpr int SLOWDOWN = 1;
#endif
#else
constexpr int SLOWDOWN = 1;
#endif

// Case counts; fewer under the sanitizers, which slow everything several times.
constexpr int scaled(int n) { return n / SLOWDOWN; }

constexpr double INF = std::numeric_limits<double>::infinity();
const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

std::string hex(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%a", v);
  return b;
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// ------------------------------------------------------------ the reference itself

TEST(ExactDecimal, ExpansionIsExact) {
  exact_decimal tenth = exact_expansion(0.1);
  EXPECT_EQ(tenth.digits, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(tenth.exponent, 0);
  exact_decimal big = exact_expansion(std::ldexp(1.0, 70));
  EXPECT_EQ(big.digits, "1180591620717411303424");
  EXPECT_EQ(big.exponent, 22);
  exact_decimal tiny = exact_expansion(std::ldexp(1.0, -1074));
  EXPECT_EQ(tiny.digits.size(), 751u);  // 5^1074 has 751 digits
  EXPECT_EQ(tiny.digits.substr(0, 20), "49406564584124654417");
  EXPECT_EQ(tiny.exponent, -323);
  EXPECT_EQ(exact_expansion(-0.375).digits, "375");
  EXPECT_TRUE(exact_expansion(-0.0).digits.empty());
  // 9.99999999996 carries into a new decade at 10 digits
  exact_decimal r = round_to_even(exact_expansion(9.99999999996), 10);
  EXPECT_EQ(r.digits, "1");
  EXPECT_EQ(r.exponent, 2);
  EXPECT_EQ(round_to_even(make_decimal("125", 0), 2).digits, "12");  // tie, even
  EXPECT_EQ(round_to_even(make_decimal("135", 0), 2).digits, "14");
  EXPECT_EQ(round_to_even(make_decimal("1251", 0), 2).digits, "13");
}

TEST(ExactDecimal, ReferenceMatchesTables) {
  const struct {
    double value;
    std::string field;
  } e_rows[] = {
      {1.0232929922807541e-08, "    0.1023292992E-07"},
      {1e-99, "    0.1000000000E-98"},
      {0.0, "    0.0000000000E+00"},
      {-0.0, "   -0.0000000000E+00"},
      {-1.0, "   -0.1000000000E+01"},
      {9.99999999996, "    0.1000000000E+02"},
      {1e-100, "    0.1000000000E-99"},
      {1e+99, "    0.1000000000+100"},
      {1e+100, "    0.1000000000+101"},
      {1.5e+300, "    0.1500000000+301"},
      {1e-300, "    0.1000000000-299"},
      {4.9406564584124654e-324, "    0.4940656458-323"},
      {1.7976931348623157e+308, "    0.1797693135+309"},
      {NAN_VALUE, blanks(17) + "NaN"},
      {-NAN_VALUE, blanks(17) + "NaN"},
      {INF, blanks(11) + "+Infinity"},
      {-INF, blanks(11) + "-Infinity"},
  };
  for (const auto& row : e_rows) {
    SCOPED_TRACE(hex(row.value));
    EXPECT_EQ(reference_e_field(row.value, 20, 10), row.field);
  }

  const struct {
    double value;
    std::string field;
  } list_rows[] = {
      {254.0, "  254.00000000000000     "},
      {-254.0, " -254.00000000000000     "},
      {302.12345678901234, "  302.12345678901232     "},
      {1.0, "  1.0000000000000000     "},
      {0.5, " 0.50000000000000000     "},
      {0.1, " 0.10000000000000001     "},
      {-0.1, "-0.10000000000000001     "},
      {0.0, "  0.0000000000000000     "},
      {-0.0, " -0.0000000000000000     "},
      {1e16, "  10000000000000000.     "},
      {99999999999999984.0, "  99999999999999984.     "},
      {1e17, " 1.00000000000000000E+017"},
      {0.09999999999999999, " 9.99999999999999917E-002"},
      {0.05, " 5.00000000000000028E-002"},
      {-0.05, "-5.00000000000000028E-002"},
      {1e-100, " 1.00000000000000002E-100"},
      {4.9406564584124654e-324, " 4.94065645841246544E-324"},
      {NAN_VALUE, blanks(22) + "NaN"},
      {-NAN_VALUE, blanks(22) + "NaN"},
      {INF, blanks(16) + "+Infinity"},
      {-INF, blanks(16) + "-Infinity"},
  };
  for (const auto& row : list_rows) {
    SCOPED_TRACE(hex(row.value));
    EXPECT_EQ(reference_list_real(row.value), row.field);
    EXPECT_EQ(reference_list_real(row.value).size(), 25u);
  }
  // The layout switches exactly at the double nearest 0.1.
  EXPECT_EQ(reference_list_real(std::nextafter(0.1, 0.0)).find('E'), 20u);
  EXPECT_EQ(" " + reference_list_real(254.0) + " " + reference_list_real(302.12345678901234),
            "   254.00000000000000        302.12345678901232     ");
}

TEST(ExactDecimal, FreeFormRoundsTwice) {
  const struct {
    double value;
    std::string twice, once;
  } rows[] = {
      // 1000000000000000.25 is exact: "...0.2|5" goes up half up, to even once.
      {1000000000000000.25, "  1000000000000000.3     ", "  1000000000000000.2     "},
      // 2^-26 = 1.490116119384765625e-8 exactly: 19 digits ending in 5.
      {std::ldexp(1.0, -26), " 1.49011611938476563E-008", " 1.49011611938476562E-008"},
      {0.1, " 0.10000000000000001     ", " 0.10000000000000001     "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(hex(row.value));
    EXPECT_EQ(reference_list_real(row.value), row.twice);
    EXPECT_EQ(reference_list_real_single_rounding(row.value), row.once);
  }
}

// ------------------------------------------------------------ value sets

using values = std::vector<double>;

double random_finite(std::mt19937_64& rng) {
  for (;;) {
    double v = std::bit_cast<double>(rng());
    if (std::isfinite(v) && v != 0.0) return v;
  }
}

// Number of digits of the integer N = |x| * 10^scale (x has no digits below
// 10^-scale).
int integer_digits(double x, int scale) { return exact_expansion(x).exponent + scale; }

// The exact digits of |x| after the first `keep` significant ones, without
// trailing zeros ("" when none are left).
std::string tail_after(double x, int keep) {
  exact_decimal m = exact_expansion(x);
  return static_cast<int>(m.digits.size()) > keep ? m.digits.substr(static_cast<size_t>(keep)) : "";
}

bool is_exact_tie(double x, int keep) { return tail_after(x, keep) == "5"; }

// Within 10^-5 of a unit of digit `keep` of a tie, but not on it.
bool is_near_tie(double x, int keep) {
  std::string t = tail_after(x, keep);
  return t != "5" && (t.rfind("49999", 0) == 0 || t.rfind("50000", 0) == 0);
}

// The double nearest the midpoint between the two keep-digit decimals around
// x, and two doubles either side of it.
void around_midpoint(double x, int keep, values& out) {
  exact_decimal m = exact_expansion(x);
  std::string d = m.digits.substr(0, static_cast<size_t>(keep));
  d.append(static_cast<size_t>(keep) - d.size(), '0');
  std::string text = "0." + d + "5e" + std::to_string(m.exponent);
  double y = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(y) || y == 0.0) return;
  y = std::copysign(y, x);
  double lo = y, hi = y;
  out.push_back(y);
  for (int i = 0; i < 2; ++i) {
    lo = std::nextafter(lo, -INF);
    hi = std::nextafter(hi, INF);
    out.push_back(lo);
    out.push_back(hi);
  }
}

// An exact unsigned 128-bit integer of the tests' own, for a processor
// without one (i686), with what the constructions below ask of it: slow and
// plain. Its product is long multiplication over 32-bit digits, another
// method than the engine's portable product, which it also checks.
class own_u128 {
 public:
  constexpr own_u128() = default;
  constexpr own_u128(uint64_t v) : lo_(v) {}  // implicit, as for a built-in integer
  constexpr explicit operator uint64_t() const { return lo_; }

  friend constexpr bool operator==(own_u128 a, own_u128 b) = default;
  friend constexpr bool operator<(own_u128 a, own_u128 b) {
    return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(own_u128 a, own_u128 b) { return b < a; }
  friend constexpr bool operator<=(own_u128 a, own_u128 b) { return !(b < a); }
  friend constexpr bool operator>=(own_u128 a, own_u128 b) { return !(a < b); }

  friend constexpr own_u128 operator+(own_u128 a, own_u128 b) {
    own_u128 r;
    r.lo_ = a.lo_ + b.lo_;
    r.hi_ = a.hi_ + b.hi_ + (r.lo_ < a.lo_ ? 1 : 0);
    return r;
  }
  friend constexpr own_u128 operator-(own_u128 a, own_u128 b) {
    own_u128 r;
    r.lo_ = a.lo_ - b.lo_;
    r.hi_ = a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0);
    return r;
  }
  friend constexpr own_u128 operator<<(own_u128 a, int n) {
    if (n == 0) return a;
    own_u128 r;
    r.hi_ = n >= 64 ? a.lo_ << (n - 64) : (a.hi_ << n) | (a.lo_ >> (64 - n));
    r.lo_ = n >= 64 ? 0 : a.lo_ << n;
    return r;
  }
  friend constexpr own_u128 operator>>(own_u128 a, int n) {
    if (n == 0) return a;
    own_u128 r;
    r.lo_ = n >= 64 ? a.hi_ >> (n - 64) : (a.lo_ >> n) | (a.hi_ << (64 - n));
    r.hi_ = n >= 64 ? 0 : a.hi_ >> n;
    return r;
  }
  // Modulo 2^128, as the built-in type wraps.
  friend constexpr own_u128 operator*(own_u128 a, own_u128 b) {
    const uint32_t x[4] = {static_cast<uint32_t>(a.lo_), static_cast<uint32_t>(a.lo_ >> 32),
                           static_cast<uint32_t>(a.hi_), static_cast<uint32_t>(a.hi_ >> 32)};
    const uint32_t y[4] = {static_cast<uint32_t>(b.lo_), static_cast<uint32_t>(b.lo_ >> 32),
                           static_cast<uint32_t>(b.hi_), static_cast<uint32_t>(b.hi_ >> 32)};
    uint32_t z[4] = {};
    for (int i = 0; i < 4; ++i) {
      uint64_t carry = 0;
      for (int j = 0; i + j < 4; ++j) {
        const uint64_t t = uint64_t{x[i]} * y[j] + z[i + j] + carry;
        z[i + j] = static_cast<uint32_t>(t);
        carry = t >> 32;
      }
    }
    own_u128 r;
    r.lo_ = (uint64_t{z[1]} << 32) | z[0];
    r.hi_ = (uint64_t{z[3]} << 32) | z[2];
    return r;
  }
  friend constexpr own_u128 operator/(own_u128 n, own_u128 d) {
    own_u128 rest;
    return divide(n, d, &rest);
  }
  friend constexpr own_u128 operator%(own_u128 n, own_u128 d) {
    own_u128 rest;
    divide(n, d, &rest);
    return rest;
  }
  constexpr own_u128& operator*=(own_u128 b) { return *this = *this * b; }

 private:
  uint64_t hi_ = 0, lo_ = 0;

  // Long division a bit at a time; d > 0. The quotient, and the remainder in *rest.
  static constexpr own_u128 divide(own_u128 n, own_u128 d, own_u128* rest) {
    own_u128 q, r;
    for (int i = 127; i >= 0; --i) {
      const bool carried = (r.hi_ >> 63) != 0;  // the shift passes 2^128
      r = r << 1;
      r.lo_ |= static_cast<uint64_t>(n >> i) & 1;
      q = q << 1;
      if (carried || !(r < d)) {
        r = r - d;
        q.lo_ |= 1;
      }
    }
    *rest = r;
    return q;
  }
};

// The type's own checks, against products and quotients worked out apart.
constexpr own_u128 own_u128_parts(uint64_t hi, uint64_t lo) { return (own_u128{hi} << 64) + lo; }
static_assert(own_u128{UINT64_MAX} * UINT64_MAX == own_u128_parts(UINT64_MAX - 1, 1));
static_assert(own_u128{0xfedcba9876543210} * 0x0123456789abcdef ==
              own_u128_parts(0x0121fa00ad77d742, 0x2236d88fe5618cf0));
static_assert(own_u128{UINT64_MAX} + 1 == own_u128{1} << 64);
static_assert((own_u128{1} << 64) - 1 == UINT64_MAX);
static_assert(own_u128_parts(7, 0) >> 67 == 0 && own_u128_parts(7, 0) >> 62 == 28);
static_assert([] {
  own_u128 p5 = 1;
  for (int i = 0; i < 40; ++i) p5 *= 5;
  return p5 == own_u128_parts(0x1d6329f1, 0xc35ca4bfabb9f561);
}());
static_assert(own_u128_parts(7 << 26, 12345) / 0xffffffff00000001 == 0x1c000000);
static_assert(own_u128_parts(7 << 26, 12345) % 0xffffffff00000001 == 0x1bffffffe4003039);
static_assert(own_u128_parts(UINT64_MAX, 5) / own_u128_parts(UINT64_MAX, 4) == 1);
static_assert(own_u128_parts(UINT64_MAX, 5) % own_u128_parts(UINT64_MAX, 4) == 1);

#ifdef __SIZEOF_INT128__
using u128 = unsigned __int128;
#else
using u128 = own_u128;
#endif

// A target for the digits after the first `keep`: num/den of a unit in the
// last kept digit.
struct fraction {
  uint64_t num, den;
};

uint64_t inverse_mod_2_64(uint64_t a) {  // a odd; Newton doubles the good bits
  uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}

uint64_t mulmod(uint64_t a, uint64_t b, uint64_t m) {
  return static_cast<uint64_t>(static_cast<u128>(a) * b % m);
}

// Near-tie construction. A double is x = q * 2^t with q < 2^53. Its exact
// digits form the integer N = q * 5^u (t = -u < 0) or N = q * 2^t (t >= 0).
// With s the number of digits of N after the first `keep`, the tail is
// N mod 10^s, and 10^s = 2^s * 5^s splits it by the Chinese remainder theorem:
//  - t = -u, s <= u: N mod 10^s = 5^s * (q * 5^(u-s) mod 2^s), so choosing
//    q = r * 5^-(u-s) (mod 2^s) makes the tail r/2^s of a unit; r = 2^(s-1)
//    is an exact tie, r +- 1 lies 2^-s of a unit either side of it.
//  - t >= 0, s <= t: N mod 10^s = 2^s * (q * 2^(t-s) mod 5^s), so
//    q = r * 2^-(t-s) (mod 5^s) makes the tail r/5^s; an integer can never
//    sit on the tie, but r = (5^s +- 1)/2 lies 5^-s of a unit from it.
// The high bits of q are random; candidates whose digit count does not give
// the assumed s are dropped. Reachable: 10^-9 < |x| < 10^45 or so.
void near_fraction(int keep, fraction f, int delta, int t, int count, std::mt19937_64& rng,
                   values& out) {
  int scale = t < 0 ? -t : 0;
  int lengths[2] = {integer_digits(std::ldexp(0x1p52, t), scale),
                    integer_digits(std::ldexp(0x1.fffffffffffffp52, t), scale)};
  for (int li = 0; li < 2; ++li) {
    if (li == 1 && lengths[1] == lengths[0]) break;
    int s = lengths[li] - keep;
    // Coarser lattices than 10^-6 of a unit land nowhere near the target.
    if (s < (t < 0 ? 20 : 9)) continue;
    for (int i = 0; i < count; ++i) {
      uint64_t q;
      if (t < 0) {
        int u = -t;
        if (s > 52 || s > u) return;
        uint64_t mask = (uint64_t{1} << s) - 1;
        uint64_t a = 1;
        for (int k = 0; k < u - s; ++k) a *= 5;  // mod 2^64 is all that matters
        uint64_t r = static_cast<uint64_t>(((static_cast<u128>(f.num) << s) + f.den / 2) / f.den);
        r = (r + static_cast<uint64_t>(static_cast<int64_t>(delta))) & mask;
        uint64_t base = (r * inverse_mod_2_64(a)) & mask;
        uint64_t high = (uint64_t{1} << (52 - s)) | (rng() & ((uint64_t{1} << (52 - s)) - 1));
        q = base | (high << s);
      } else {
        if (s > 22 || s > t) return;
        uint64_t m5 = 1;
        for (int k = 0; k < s; ++k) m5 *= 5;
        uint64_t inv = 1, half = (m5 + 1) / 2;  // half = 2^-1 mod 5^s
        for (int k = 0; k < t - s; ++k) inv = mulmod(inv, half, m5);
        uint64_t r = static_cast<uint64_t>((static_cast<u128>(f.num) * m5 + f.den / 2) / f.den);
        r = (r + m5 + static_cast<uint64_t>(static_cast<int64_t>(delta))) % m5;
        uint64_t base = mulmod(r, inv, m5);
        uint64_t lo = ((uint64_t{1} << 52) - base + m5 - 1) / m5;
        uint64_t hi = ((uint64_t{1} << 53) - 1 - base) / m5;
        if (lo > hi) return;
        q = base + (lo + rng() % (hi - lo + 1)) * m5;
      }
      double x = std::ldexp(static_cast<double>(q), t);
      if (integer_digits(x, scale) - keep != s) continue;
      out.push_back((rng() & 1) != 0 ? -x : x);
    }
  }
}

// Lattice points for every exponent where the construction reaches.
void near_fraction_all(int keep, fraction f, int delta, int count, std::mt19937_64& rng,
                       values& out) {
  for (int t = -120; t <= 120; ++t) near_fraction(keep, f, delta, t, count, rng, out);
}

// Doubles exactly on a tie at digit keep+1, and their neighbours one unit in
// the last place either side: q * 2^-j with q odd has the digits q * 5^j,
// which end in 5; those with keep+1 digits are ties.
void exact_ties(int keep, int per_exponent, std::mt19937_64& rng, values& out) {
  u128 lo_n = 1, hi_n;
  for (int i = 0; i < keep; ++i) lo_n *= 10;
  hi_n = lo_n * 10;
  u128 p5 = 1;
  for (int j = 1; j <= 40; ++j) {
    p5 *= 5;
    u128 qlo = (lo_n + p5 - 1) / p5, qhi = (hi_n - 1) / p5;
    if (qhi > (u128{1} << 53) - 1) qhi = (u128{1} << 53) - 1;
    if (qhi < qlo) continue;
    uint64_t span = static_cast<uint64_t>(qhi - qlo) + 1;
    for (int i = 0; i < per_exponent; ++i) {
      uint64_t q = static_cast<uint64_t>(qlo) + rng() % span;
      if ((q & 1) == 0) q = q + 1 <= qhi ? q + 1 : q - 1;
      if ((q & 1) == 0 || q < qlo) continue;
      double x = std::ldexp(static_cast<double>(q), -j);
      if ((rng() & 1) != 0) x = -x;
      out.push_back(x);
      out.push_back(std::nextafter(x, -INF));
      out.push_back(std::nextafter(x, INF));
    }
  }
}

// ------------------------------------------------------------ the comparison

class Digits : public RuntimeTest {
 protected:
  void SetUp() override {
    fake.tty[1] = true;  // each record reaches fake.out[1] at its end
    start();
  }

  struct field_count {
    long checked = 0;
    long bad = 0;
  };

  void expect_same(field_count& c, const char* field, double v, const std::string& want) {
    ++c.checked;
    std::string& got = console();
    if (got != want && ++c.bad <= 10) {
      auto show = [](std::string s) {
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
        return "\"" + s + "\"";
      };
      ADD_FAILURE() << field << " of " << hex(v) << "\n  expected " << show(want) << "\n       got "
                    << show(got);
    }
    got.clear();
  }

  // Every value through both fields, by real statements on unit 6.
  void check(const values& vs) {
    field_count e, list;
    console().clear();
    for (double v : vs) {
      write_formatted(6, "(e20.10)", {v});
      expect_same(e, "E20.10", v, reference_e_field(v, 20, 10) + "\r\n");
      write_reals(6, {v});
      expect_same(list, "free-form", v, " " + reference_list_real(v) + "\r\n");
    }
    RecordProperty("values", static_cast<int>(vs.size()));
    EXPECT_EQ(e.bad, 0) << "E20.10 fields wrong among " << e.checked;
    EXPECT_EQ(list.bad, 0) << "free-form fields wrong among " << list.checked;
  }
};

TEST_F(Digits, RandomBitPatterns) {
  std::mt19937_64 rng(0x5eed0001);
  values vs;
  for (int i = 0; i < scaled(40000); ++i) vs.push_back(std::bit_cast<double>(rng()));
  vs.insert(vs.end(), {0.0, -0.0, INF, -INF, NAN_VALUE, -NAN_VALUE});
  check(vs);
}

TEST_F(Digits, Subnormals) {
  std::mt19937_64 rng(0x5eed0002);
  values vs;
  const uint64_t frac = (uint64_t{1} << 52) - 1;
  for (int i = 0; i < scaled(8000); ++i) {
    uint64_t bits = rng() & (frac | (uint64_t{1} << 63));
    vs.push_back(std::bit_cast<double>(bits == 0 ? 1 : bits));
  }
  for (uint64_t b = 1; b <= 64; ++b) vs.push_back(std::bit_cast<double>(b));
  for (int k = -1074; k <= -1020; ++k) {  // powers of two across the subnormal range
    double p = std::ldexp(1.0, k);
    vs.insert(vs.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INF), -p});
  }
  vs.push_back(std::bit_cast<double>(frac));  // largest subnormal
  check(vs);
}

TEST_F(Digits, PowersOfTenAndNeighbours) {
  values vs;
  for (int k = -325; k <= 309; ++k) {
    std::string text = "1e" + std::to_string(k);
    double p = std::strtod(text.c_str(), nullptr);
    double lo = p, hi = p;
    vs.push_back(p);
    for (int i = 0; i < 3; ++i) {
      lo = std::nextafter(lo, -INF);
      hi = std::nextafter(hi, INF);
      vs.push_back(lo);
      vs.push_back(hi);
    }
  }
  size_t n = vs.size();
  for (size_t i = 0; i < n; ++i) vs.push_back(-vs[i]);
  EXPECT_GE(vs.size(), 8000u);
  check(vs);
}

// Ties of the two digit counts the fields convert to: 10 for the E20.10
// field, 23 behind the free-form field. Doubles nearest the midpoints at
// digit keep + 1 and their neighbours (within a few units in the last place
// of the tie), exact ties, and lattice points far closer to it. A double is
// 1e-16 of itself from its neighbour, so at 23 digits only the exact ties and
// the lattice get within 1e-5 of a unit of the 24th digit.
struct tie_case {
  const char* name;
  int keep;  // digits converted
  uint64_t seed;
  int midpoints, ties_per_exponent, lattice_per_exponent;
  int min_ties, min_near;  // what the values must contain
};

void PrintTo(const tie_case& c, std::ostream* os) { *os << c.name; }

class DigitTies : public Digits, public ::testing::WithParamInterface<tie_case> {};

TEST_P(DigitTies, MatchTheExactRounding) {
  const tie_case& c = GetParam();
  std::mt19937_64 rng(c.seed);
  values vs;
  for (int i = 0; i < scaled(c.midpoints); ++i) around_midpoint(random_finite(rng), c.keep, vs);
  exact_ties(c.keep, scaled(c.ties_per_exponent), rng, vs);
  for (int delta : {-1, 0, 1})
    near_fraction_all(c.keep, {1, 2}, delta, std::max(1, scaled(c.lattice_per_exponent)), rng, vs);
  long ties = 0, near = 0;
  for (double v : vs) {
    ties += is_exact_tie(v, c.keep);
    near += is_near_tie(v, c.keep);
  }
  EXPECT_GE(ties, scaled(c.min_ties)) << "exact ties at digit " << c.keep + 1;
  EXPECT_GE(near, scaled(c.min_near)) << "near ties at digit " << c.keep + 1;
  check(vs);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DigitTies,
    ::testing::Values(tie_case{"TenDigits", 10, 0x5eed0004, 5000, 150, 25, 1000, 20000},
                      tie_case{"TwentyThreeDigits", 23, 0x5eed0005, 2000, 150, 60, 1000, 5000}),
    [](const ::testing::TestParamInfo<tie_case>& info) { return std::string(info.param.name); });

// Rounding twice (23 digits, then half up on one digit) gives a larger result
// than rounding once where the tail after the shown digits lies in
// [0.5 - 0.5*10^-(23-keep), 0.5) of a unit, or is exactly 0.5 after an even
// digit. The targets sit on, inside and just outside that window, for the 17
// digits of the fixed layout and the 18 of the exponent layout.
TEST_F(Digits, DoubleRoundingInFreeForm) {
  std::mt19937_64 rng(0x5eed0006);
  values vs;
  int count = std::max(1, scaled(40));
  const struct {
    int keep;
    fraction f;
  } targets[] = {
      {17, {4999995, 10000000}},       {17, {49999975, 100000000}},
      {17, {4999999999, 10000000000}}, {17, {1, 2}},
      {18, {499995, 1000000}},         {18, {4999975, 10000000}},
      {18, {49999999, 100000000}},     {18, {1, 2}},
  };
  for (const auto& target : targets) {
    for (int delta : {-1, 0, 1}) near_fraction_all(target.keep, target.f, delta, count, rng, vs);
  }
  long fixed_differs = 0, exponent_differs = 0;
  for (double v : vs) {
    std::string twice = reference_list_real(v);
    if (twice != reference_list_real_single_rounding(v)) {
      ++(twice.find('E') == std::string::npos ? fixed_differs : exponent_differs);
    }
  }
  EXPECT_GE(fixed_differs, scaled(1000)) << "fixed fields where rounding twice matters";
  EXPECT_GE(exponent_differs, scaled(1000)) << "exponent fields where rounding twice matters";
  check(vs);
}

// ------------------------------------------------------------ the digits stage alone

// Every count a field can ask for, and the exact expansion the G layout's
// reach check takes: random doubles, subnormals, powers of ten and their
// neighbours, exact ties at the count and the doubles beside midpoints.
// Counts 19 to 22 reach the exact path's digits beyond its 64-bit integer,
// and 16 to 22 the exact path at all, only here.
TEST(DigitsStage, EveryCountIsTheExactRounding) {
  std::mt19937_64 rng(0x5eed0007);
  values powers;
  for (int k = -30; k <= 30; ++k) {
    double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    powers.insert(powers.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INF)});
  }
  std::vector<int> counts;
  for (int n = 1; n <= MAX_DIGITS + 1; ++n) counts.push_back(n);
  counts.insert(counts.end(), {40, EXACT_DIGITS});
  long checked = 0, bad = 0;
  for (int n : counts) {
    values vs = powers;
    vs.push_back(0.0);
    for (int i = 0; i < scaled(400); ++i) vs.push_back(std::fabs(random_finite(rng)));
    for (int i = 0; i < scaled(50); ++i)
      vs.push_back(std::bit_cast<double>(rng() & ((uint64_t{1} << 52) - 1)));
    if (n <= MAX_DIGITS) {
      exact_ties(n, std::max(1, scaled(8)), rng, vs);
      for (int i = 0; i < scaled(200); ++i) around_midpoint(random_finite(rng), n, vs);
    }
    std::vector<char> digits(static_cast<size_t>(n + DIGITS_SLACK));
    for (double v : vs) {
      v = std::fabs(v);
      const int e = round_digits(v, n, digits.data());
      exact_decimal want = round_to_even(exact_expansion(v), n);
      want.digits.resize(static_cast<size_t>(n), '0');
      ++checked;
      std::string got(digits.data(), static_cast<size_t>(n));
      if ((got != want.digits || e != want.exponent) && ++bad <= 10) {
        ADD_FAILURE() << n << " digits of " << hex(v) << "\n  expected 0." << want.digits << "e"
                      << want.exponent << "\n       got 0." << got << "e" << e;
      }
    }
  }
  RecordProperty("values", static_cast<int>(checked));
  EXPECT_EQ(bad, 0) << "wrong among " << checked;
}

// The portable product, for compilers without a 128-bit type, against the
// compiler's own, or the tests' own where there is none: the carries out of
// the middle column are where it can fail.
TEST(DigitsStage, PortableWideProductIsExact) {
  static_assert(mul_64x64_portable(UINT64_MAX, UINT64_MAX).hi == UINT64_MAX - 1);
  static_assert(mul_64x64_portable(UINT64_MAX, UINT64_MAX).lo == 1);
  std::vector<uint64_t> edges = {0,
                                 1,
                                 2,
                                 0xffffffff,
                                 0x100000000,
                                 0xffffffff00000000,
                                 0x8000000000000000,
                                 UINT64_MAX,
                                 7450580596923828125ull /* 5^27 */,
                                 (uint64_t{1} << 53) - 1};
  std::mt19937_64 rng(0x5eed0008);
  for (int i = 0; i < 20000; ++i) edges.push_back(rng() >> (rng() % 64));
  long bad = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    // Every pair of the edges, then each random value with the next.
    for (size_t j = i < 10 ? 0 : i + 1; j < (i < 10 ? edges.size() : std::min(i + 2, edges.size()));
         ++j) {
      const uint64_t a = edges[i], b = edges[j];
      const u128 want = static_cast<u128>(a) * b;
      const wide got = mul_64x64_portable(a, b);
      if ((got.hi != static_cast<uint64_t>(want >> 64) || got.lo != static_cast<uint64_t>(want)) &&
          ++bad <= 10)
        ADD_FAILURE() << std::hex << a << " * " << b;
    }
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
