// The exact conversions against the C++ library's, on the same doubles and
// texts: every format and precision the programs use, the shortest digits,
// and reading back, over random bit patterns, ties, subnormals and the
// edges of the range. A build that uses the exact ones (the WebAssembly
// page's) then writes the same bytes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Runs the header's converters beside std::to_chars and std::from_chars and requires the same
// text, the same end of reading and the same bits. The macro has to come before the include, since
// it names the namespace the tests call the header's functions in. One set of doubles feeds both
// tests: the first writes each value both ways, the second reads back the library's shortest text
// of it, along with hand-picked texts.
#define NUMCONV_NAMESPACE numconv_exact
#include "numconv.h"

namespace {

// A negative precision asks for the shortest digits, in scientific notation whatever f is.
// Otherwise f is 0, 1 or 2 for scientific, fixed or general; exact_text casts the same number to
// numconv_exact::format, so the order there has to match.
std::string library_text(double v, int f, int precision) {
  char buf[2000];
  auto cf = f == 0   ? std::chars_format::scientific
            : f == 1 ? std::chars_format::fixed
                     : std::chars_format::general;
  auto r = precision < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
                         : std::to_chars(buf, buf + sizeof buf, v, cf, precision);
  return std::string(buf, r.ptr);
}

std::string exact_text(double v, int f, int precision) {
  char buf[2000];
  char* end = precision < 0
                  ? numconv_exact::write_shortest(buf, buf + sizeof buf, v)
                  : numconv_exact::write(buf, buf + sizeof buf, v,
                                         static_cast<numconv_exact::format>(f), precision);
  // A null end becomes a text the library never writes, so a buffer found too small counts as a
  // difference.
  return end ? std::string(buf, end) : "(does not fit)";
}

// Doubles of every kind: random bits, values a few digits long, ties of
// the decimal rounding (m * 2^-k with few bits), powers of ten and two.
std::vector<double> test_values() {
  std::vector<double> v = {0.0,
                           -0.0,
                           0.5,
                           1.5,
                           2.5,
                           0.125,
                           9.5,
                           99.5,
                           999999.5,
                           1e23,
                           0.1,
                           0.3,
                           1e-99,
                           9.9999999,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  // Both ends run past the range: 1e-324 and below become 0, 1e309 and above infinity.
  for (int e = -330; e <= 310; ++e) v.push_back(std::pow(10.0, e));
  for (int e = -1074; e <= 1023; e += 7) v.push_back(std::ldexp(1.0, e));
  std::mt19937_64 g(20261222);
  for (int i = 0; i < 5000; ++i) {
    std::uint64_t bits = g();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    v.push_back(d);
    v.push_back(std::ldexp(static_cast<double>(g() % 4096), static_cast<int>(g() % 40) - 20));
    char text[40];
    // The shift leaves 53 bits, which a double holds exactly; printing 1 to 17 digits and reading
    // them back gives the double nearest to a decimal of that length.
    std::snprintf(text, sizeof text, "%.*g", static_cast<int>(g() % 17) + 1,
                  std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 200) - 150));
    v.push_back(std::strtod(text, nullptr));
  }
  return v;
}

TEST(ExactConversions, WriteTheLibrarysDigits) {
  std::size_t differ = 0, count = 0;
  for (double v : test_values())
    for (int f = 0; f < 3; ++f)
      for (int precision : {-1, 0, 1, 2, 3, 4, 5, 6, 9, 10, 15, 16, 17, 22}) {
        // The shortest form ignores f, so once is enough.
        if (precision < 0 && f > 0) continue;
        // Fixed notation of huge values: hundreds of digits, the same way.
        if (f == 1 && std::fabs(v) > 1e40 && precision > 3) continue;
        ++count;
        std::string want = library_text(v, f, precision), got = exact_text(v, f, precision);
        if (want != got && ++differ <= 10)
          ADD_FAILURE() << "format " << f << ", precision " << precision << ": library " << want
                        << ", exact " << got;
      }
  EXPECT_EQ(differ, 0u) << "of " << count;
  // 15961 values by 40 pairs of format and precision make 638440, less the fixed ones skipped
  // above; a much smaller count would mean that the loops lost cases.
  EXPECT_GT(count, 500000u);
}

TEST(ExactConversions, ReadAsTheLibraryReads) {
  // 2.4703282292062328e-324 lies just above half the smallest subnormal and rounds up to it; the
  // one ending in 7 lies just below and goes to zero. 9007199254740993 is 2^53 + 1, a tie that
  // goes to the even 9007199254740992.
  std::vector<std::string> texts = {"1e400",
                                    "1e-400",
                                    "-1e400",
                                    "1e-310",
                                    "2.4703282292062328e-324",
                                    "2.4703282292062327e-324",
                                    "4.9e-324",
                                    "inf",
                                    "INFINITY",
                                    "nan",
                                    "nan(123)",
                                    "-nan",
                                    "1.5e",
                                    "1.5e+",
                                    ".5",
                                    "5.",
                                    ".",
                                    "-",
                                    "",
                                    "e5",
                                    "1e5x",
                                    "00012.5000e-0003",
                                    "1.7976931348623158e308",
                                    "1.7976931348623159e308",
                                    "0.4908178846e154",
                                    "123456789012345678901234567890",
                                    "0." + std::string(400, '0') + "1",
                                    "9007199254740993",
                                    "2.2250738585072011e-308"};
  for (double v : test_values()) texts.push_back(library_text(v, 0, -1));
  for (const std::string& t : texts) {
    // Both start from the same 7, so where the library leaves the value alone, as for ".", the
    // exact reader has to leave it too.
    double want = 7, got = 7;
    auto r = std::from_chars(t.data(), t.data() + t.size(), want);
    numconv_exact::read_result e = numconv_exact::read(t.data(), t.data() + t.size(), got);
    SCOPED_TRACE(t);
    // ok means that a number was recognised, even one out of range: 1e400 has to give ok and
    // out_of_range together.
    EXPECT_EQ(e.ok, r.ec != std::errc::invalid_argument);
    EXPECT_EQ(e.out_of_range, r.ec == std::errc::result_out_of_range);
    EXPECT_EQ(e.end - t.data(), r.ptr - t.data());
    if (!std::isnan(want)) {
      // The bits, so that -0 is told from 0.
      std::uint64_t a, b;
      std::memcpy(&a, &want, sizeof a);
      std::memcpy(&b, &got, sizeof b);
      EXPECT_EQ(a, b) << want << " " << got;
    } else {
      EXPECT_TRUE(std::isnan(got));
    }
  }
}

}  // namespace
