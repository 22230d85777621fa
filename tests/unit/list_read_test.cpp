// Free-form input through the real statement calls: the typed lines and their
// outcomes, the conversion against the C library's reader, the record buffer
// under the reader, and the number text's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "error.h"
#include "fbuf.h"
#include "read_statement.h"
#include "runtime_fixture.h"
#include "unit.h"

namespace {

using ::testing::ExitedWithCode;

// Items start as NaNs with a payload of their own, so "left unchanged" is exact.
constexpr uint64_t MARK_ALBEDO = 0x7ff8dead00000001;
constexpr uint64_t MARK_DISTANCE = 0x7ff8dead00000002;

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double from_bits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// What one item must hold after the statement.
struct item {
  enum { ANY, UNCHANGED, VALUE, NOT_A_NUMBER } kind;
  double v;
};
constexpr item ANY{item::ANY, 0};
constexpr item SAME{item::UNCHANGED, 0};
constexpr item NAN_{item::NOT_A_NUMBER, 0};
constexpr item V(double v) { return {item::VALUE, v}; }

void expect_item(const char* what, double got, uint64_t mark, const item& want) {
  SCOPED_TRACE(what);
  switch (want.kind) {
    case item::ANY: break;
    case item::UNCHANGED: EXPECT_EQ(bits_of(got), mark) << got; break;
    case item::VALUE:  // exact, the sign of a zero included
      EXPECT_EQ(bits_of(got), bits_of(want.v)) << got << " instead of " << want.v;
      break;
    case item::NOT_A_NUMBER:
      EXPECT_TRUE(std::isnan(got) && bits_of(got) != mark) << std::hex << bits_of(got);
      break;
  }
}

// The program's read statement, from items marked as unchanged.
read_outcome read_two(bool handled) {
  return read_two_items(from_bits(MARK_ALBEDO), from_bits(MARK_DISTANCE), handled, "test");
}

std::string report(const std::string& message) {
  return "At line 21 of file test (unit = 5, file = 'stdin')\n"
         "quelmarin runtime error: " +
         message + "\n";
}

std::string printable(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out.size() > 60 ? out.substr(0, 60) + "..." : out;
}

class FreeFormRead : public RuntimeTest {
 protected:
  FreeFormRead() { fake.pass_stderr = true; }  // death tests see the report

  // One statement on a freshly started runtime; chunk > 0 limits each read
  // of standard input, lines makes it deliver a line per read as a terminal.
  read_outcome run(const std::string& input, size_t chunk = 0, bool lines = false) {
    fake.input = input;
    fake.input_pos = 0;
    fake.read_chunk = chunk;
    fake.input_lines = lines;
    start();
    read_outcome r = read_two(true);
    close_all();
    return r;
  }
};

// --- the lines a user types ---

struct typed_case {
  std::string name;
  std::string input;
  item albedo, distance;
  int32_t code;  // 0 for success
  const char* message;
};

constexpr double INF = HUGE_VAL;
constexpr int32_t BAD = LIBERROR_READ_VALUE;
constexpr int32_t END = LIBERROR_END;
const char* const BAD1 = "Bad real number in item 1 of list input";
const char* const BAD2 = "Bad real number in item 2 of list input";
const char* const EOF_TEXT = "End of file";

// The table of typed lines. Each line ends with LF unless the name says
// otherwise; blank expectations of the table are ANY.
const typed_case typed_lines[] = {
    {"comma", "0.3,1.5\n", V(0.3), V(1.5), 0, ""},
    {"blank", "0.3 1.5\n", V(0.3), V(1.5), 0, ""},
    {"two_lines", "0.3\n1.5\n", V(0.3), V(1.5), 0, ""},
    {"blanks_around_comma", " .3 , 1.5E0\n", V(0.3), V(1.5), 0, ""},
    {"d_exponent", "3d-1 15e-1\n", V(0.3), V(1.5), 0, ""},
    {"exponent_by_sign_alone", "1.5+3 2-1\n", V(1500), V(0.2), 0, ""},
    {"comma_is_no_decimal_mark", "1,5\n", V(1), V(5), 0, ""},
    {"semicolon", "0.3;1.5\n", V(0.3), V(1.5), 0, ""},
    {"repeat", "2*0.5\n", V(0.5), V(0.5), 0, ""},
    {"largest_repeat", "200000000*0.5\n", V(0.5), V(0.5), 0, ""},
    {"repeated_null", "2*\n", SAME, SAME, 0, ""},
    {"leading_comma", ",1.5\n", SAME, V(1.5), 0, ""},
    {"trailing_commas", "0.3,,\n", V(0.3), SAME, 0, ""},
    {"null_between", "0.3 , , 1.5\n", V(0.3), SAME, 0, ""},
    {"slash_after_first", "0.3/\n", V(0.3), SAME, 0, ""},
    {"slash_alone", "/\n", SAME, SAME, 0, ""},
    {"comma_before_line_end", "0.3,\n1.5\n", V(0.3), V(1.5), 0, ""},
    {"comma_opening_next_line", "0.3\n,1.5\n", V(0.3), V(1.5), 0, ""},
    {"semicolon_opening_next_line", "0.3\n;1.5\n", V(0.3), SAME, 0, ""},
    {"blank_lines", "\n\n0.3 1.5\n", V(0.3), V(1.5), 0, ""},
    {"rest_of_line_discarded", "0.3 1.5 7\n", V(0.3), V(1.5), 0, ""},
    {"infinity_and_nan", "+inf nan\n", V(INF), NAN_, 0, ""},
    {"words_in_any_case", "-Infinity NaN\n", V(-INF), NAN_, 0, ""},
    {"lone_point", ". 1.5\n", V(0.0), V(1.5), 0, ""},
    {"overflow_and_underflow", "1e400 1e-400\n", V(INF), V(0.0), 0, ""},
    {"no_final_line_end", "0.3 1.5", V(0.3), V(1.5), 0, ""},
    {"letters", "abc\n", ANY, ANY, BAD, BAD1},
    {"second_point", "1.5.2\n", ANY, ANY, BAD, BAD1},
    {"exponent_then_blank", "1e 2\n", ANY, ANY, BAD, BAD1},
    {"stray_letter", "1.5q0\n", ANY, ANY, BAD, BAD1},
    {"digit_after_inf", "inf5\n", ANY, ANY, BAD, BAD1},
    {"nan_with_suffix", "nan(1)\n", ANY, ANY, BAD, BAD1},
    {"two_asterisks", "2*3*4\n", ANY, ANY, BAD, BAD1},
    {"asterisk_after_point", ".5*3\n", ANY, ANY, BAD, BAD1},
    {"bad_second", "0.3 x\n", ANY, ANY, BAD, BAD2},
    {"comment", "0.3 ! note\n", ANY, ANY, BAD, BAD2},
    {"blank_before_asterisk", "2 *3\n", V(2), ANY, BAD, BAD2},
    {"word_after_inf", "inf abc\n", V(INF), ANY, BAD, BAD2},
    {"zero_repeat", "0*1 2\n", ANY, ANY, BAD, "Zero repeat count in item 1 of list input"},
    {"repeat_overflow", "300000000*1\n", ANY, ANY, BAD,
     "Repeat count overflow in item 1 of list input"},
    {"end_at_once", "", ANY, ANY, END, EOF_TEXT},
    {"end_after_first", "0.3\n", V(0.3), ANY, END, EOF_TEXT},
    {"end_after_comma_no_line_end", "0.3,", V(0.3), ANY, END, EOF_TEXT},
    {"end_in_discarded_rest_no_line_end", "0.3 1.5 7", V(0.3), V(1.5), END, EOF_TEXT},
    {"end_after_slash_no_line_end", "0.3 1.5/", V(0.3), V(1.5), END, EOF_TEXT},
};

// Cases that follow from the reader's rules beyond that table.
const typed_case reader_rules[] = {
    {"tabs_are_blanks", "\t0.3\t\t1.5\t\n", V(0.3), V(1.5), 0, ""},
    {"lone_cr_separates", "0.3\r1.5\n", V(0.3), V(1.5), 0, ""},
    {"lone_cr_null_then_blanks_to_line_end", "\r \n1.5\n", SAME, V(1.5), 0, ""},
    {"comma_on_both_sides_of_line_end", "0.3,\n,1.5\n", V(0.3), SAME, 0, ""},
    {"repeat_of_one", "1*0.5 2\n", V(0.5), V(2), 0, ""},
    {"surplus_repeat_dropped", "3*7\n", V(7), V(7), 0, ""},
    {"signed_repeated_value", "2*-1.5\n", V(-1.5), V(-1.5), 0, ""},
    {"repeat_leading_zeros_ignored", "000000000200000000*0.5\n", V(0.5), V(0.5), 0, ""},
    {"repeat_just_over", "200000001*1\n", ANY, ANY, BAD,
     "Repeat count overflow in item 1 of list input"},
    {"no_mantissa_digit_is_plus_zero", "-. .e5\n", V(0.0), V(0.0), 0, ""},
    {"signed_zero", "-0 -1e-400\n", V(-0.0), V(-0.0), 0, ""},
    {"infinity_then_nan_words", "INFINITY,-nan\n", V(INF), NAN_, 0, ""},
    {"short_infinity_word", "infinit\n", ANY, ANY, BAD, BAD1},
    {"long_infinity_word", "infinityx\n", ANY, ANY, BAD, BAD1},
    {"sign_then_comma", "+,1\n", ANY, ANY, BAD, BAD1},
    {"exponent_sign_without_digit", "1e+ 2\n", ANY, ANY, BAD, BAD1},
    // An offending line end is no part of the rest of the line: the next
    // line goes, and without one the end of input is needed a second time.
    {"exponent_at_line_end", "1e\n", ANY, ANY, BAD, BAD1},
    {"exponent_at_end_of_input", "1e", ANY, ANY, END, EOF_TEXT},
    {"sign_at_end_of_input", "0.3 +", V(0.3), ANY, END, EOF_TEXT},
    {"end_after_blank_lines", "\n\r\n  \n", ANY, ANY, END, EOF_TEXT},
};

// Each row, and again with CR LF line ends where it has LF ones.
template <size_t N>
std::vector<typed_case> with_crlf(const typed_case (&rows)[N]) {
  std::vector<typed_case> out;
  for (const typed_case& row : rows) {
    out.push_back(row);
    if (row.input.find('\n') == std::string::npos || row.input.find('\r') != std::string::npos)
      continue;
    typed_case crlf = row;
    crlf.name += "_crlf";
    crlf.input.clear();
    for (char c : row.input) crlf.input += c == '\n' ? std::string("\r\n") : std::string(1, c);
    out.push_back(crlf);
  }
  return out;
}

// How gtest and ctest show a row: its input.
void PrintTo(const typed_case& c, std::ostream* os) { *os << '"' << printable(c.input) << '"'; }

class TypedLines : public FreeFormRead, public ::testing::WithParamInterface<typed_case> {};

TEST_P(TypedLines, GiveTheirValuesOrTheirReport) {
  const typed_case& c = GetParam();
  SCOPED_TRACE(printable(c.input));
  if (c.code != 0) {
    // As the program meets it: the report on standard error, status 2.
    fake.input = c.input;
    start();
    EXPECT_EXIT(read_two(false), ExitedWithCode(2), exactly(report(c.message)));
    close_all();
  }
  // Whole input at once, a byte per read, and a line per read as a terminal
  // delivers it: the refills must not show.
  const struct {
    const char* what;
    size_t chunk;
    bool lines;
  } deliveries[] = {{"whole", 0, false}, {"byte per read", 1, false}, {"line per read", 0, true}};
  for (const auto& d : deliveries) {
    SCOPED_TRACE(d.what);
    read_outcome r = run(c.input, d.chunk, d.lines);
    EXPECT_EQ(r.iostat, c.code);
    EXPECT_EQ(r.message, c.message);
    expect_item("albedo", r.albedo, MARK_ALBEDO, c.albedo);
    expect_item("distance", r.distance, MARK_DISTANCE, c.distance);
  }
}

std::string row_name(const ::testing::TestParamInfo<typed_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, TypedLines, ::testing::ValuesIn(with_crlf(typed_lines)), row_name);
INSTANTIATE_TEST_SUITE_P(Rules, TypedLines, ::testing::ValuesIn(with_crlf(reader_rules)), row_name);

// --- the conversion, against the C library's reader ---

// The exact decimal of x (every double and every midpoint of two doubles is
// a long double), trailing zeros dropped: "d.ddd...e+XX".
std::string exact_decimal(long double x) {
  std::vector<char> buf(1300);
  std::snprintf(buf.data(), buf.size(), "%.1150Le", x);
  std::string s = buf.data();
  size_t e = s.find('e');
  size_t last = s.find_last_not_of('0', e - 1);
  if (s[last] == '.') --last;
  return s.substr(0, last + 1) + s.substr(e);
}

size_t mantissa_digits(const std::string& s) {
  size_t n = 0;
  for (char c : s) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9') ++n;
  }
  return n;
}

// The text with more mantissa digits appended before its exponent.
std::string extend(const std::string& s, const std::string& more) {
  size_t e = s.find('e');
  std::string m = s.substr(0, e);
  if (m.find('.') == std::string::npos) m += '.';
  return m + more + s.substr(e);
}

// The text with its last mantissa digit (a 5, for a midpoint) lowered to
// 4 followed by nines: just below the midpoint.
std::string just_below(const std::string& s) {
  size_t e = s.find('e');
  std::string m = s.substr(0, e);
  m.back() = static_cast<char>(m.back() - 1);
  return m + "99999" + s.substr(e);
}

struct conversion_case {
  std::string what, text;
};

std::vector<conversion_case> hard_cases() {
  std::vector<conversion_case> cases;
  auto add = [&](const std::string& what, const std::string& text) {
    cases.push_back({what, text});
  };

  // Midpoints between neighbouring doubles, over the whole exponent range,
  // after an even and after an odd last bit: ties go to the even one.
  size_t fewest = SIZE_MAX, most = 0;
  for (int exp2 = -1074; exp2 <= 971; exp2 += 37) {
    for (uint64_t mant :
         {uint64_t{0x10000000000000}, uint64_t{0x1abcdef0123457}, uint64_t{0x1fffffffffffff}}) {
      double d = std::ldexp(static_cast<double>(mant), exp2 - 52);
      if (d == 0 || !std::isfinite(d)) continue;
      double up = std::nextafter(d, HUGE_VAL);
      if (!std::isfinite(up)) continue;
      long double mid = (static_cast<long double>(d) + up) / 2;
      std::string s = exact_decimal(mid);
      size_t n = mantissa_digits(s);
      if (n < 20 || n > 800) continue;
      fewest = std::min(fewest, n);
      most = std::max(most, n);
      std::string at = "midpoint 2^" + std::to_string(exp2) + " (" + std::to_string(n) + " digits)";
      add(at, s);
      add(at + " above", extend(s, "0000000001"));
      add(at + " below", just_below(s));
    }
  }
  EXPECT_LE(fewest, 30u);
  EXPECT_GE(most, 700u);

  // The ends of the range.
  long double tiny = std::ldexp(1.0L, -1074);
  add("smallest subnormal", "4.9406564584124654e-324");
  add("smallest subnormal exact", exact_decimal(tiny));
  add("half the smallest subnormal", exact_decimal(tiny / 2));
  add("just above half the smallest", extend(exact_decimal(tiny / 2), "00001"));
  add("just below half the smallest", just_below(exact_decimal(tiny / 2)));
  add("negative half the smallest", "-" + exact_decimal(tiny / 2));
  add("largest double", "1.7976931348623157e308");
  add("largest double exact", exact_decimal(DBL_MAX));
  long double first_overflow = static_cast<long double>(DBL_MAX) + std::ldexp(1.0L, 970);
  add("first text that overflows", exact_decimal(first_overflow));
  add("just below the first overflow", just_below(exact_decimal(first_overflow)));
  add("negative overflow", "-" + exact_decimal(first_overflow));
  add("underflow", "1e-400");
  add("overflow", "-1e400");

  // Exponents beyond any int, and text lengths beyond any buffer.
  add("huge exponent", "1e99999999999");
  add("huge negative exponent", "1e-99999999999");
  add("negative huge exponent", "-1e99999999999");
  add("zero with huge exponent", "0e99999999999");
  add("exponent beyond 64 bits", "1e+999999999999999999999999999999");
  std::string digits;
  for (int i = 0; i < 100000; ++i) digits += static_cast<char>('0' + (i * 7 + i / 13) % 10);
  add("100000 digits", "0." + digits);
  add("100000 digit integer", "3" + digits.substr(1));
  add("100000 digits scaled", digits.substr(0, 99999) + "1e-99700");
  std::string mid_one = exact_decimal((1.0L + std::nextafter(1.0, 2.0)) / 2);
  add("midpoint padded to 100000 digits", extend(mid_one, std::string(100000, '0')));
  add("midpoint padded, then above", extend(mid_one, std::string(100000, '0') + "1"));
  add("leading zeros after the point", "0." + std::string(100000, '0') + "1e+100001");
  add("leading zeros, then a tie",
      "0." + std::string(100000, '0') +
          "100000000000000011102230246251565404236316680908203125e+100001");
  add("leading zeros before the point", std::string(100000, '0') + "1.5");
  add("leading zeros, then overflow", "0." + std::string(400, '0') + "1e+800");
  add("plus sign", "+0.5e-3");
  add("point last", "5.");
  add("point first", ".25e+2");
  return cases;
}

class Conversion : public FreeFormRead {};

TEST_F(Conversion, HardCasesMatchTheCLibrary) {
#ifndef _WIN32
  locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(c_locale, static_cast<locale_t>(0));
#endif
  std::vector<conversion_case> cases = hard_cases();
  EXPECT_GT(cases.size(), 150u);
  for (const conversion_case& c : cases) {
    SCOPED_TRACE(c.what + ": " + printable(c.text));
#ifdef _WIN32
    // mingw-w64's own strtod, in the "C" locale a process starts in. It
    // misreads some of these (unit/not_on_windows.txt), so the test is not
    // run there; it is built to show them.
    double want = std::strtod(c.text.c_str(), nullptr);
#else
    double want = strtod_l(c.text.c_str(), nullptr, c_locale);
#endif
    read_outcome r = run(c.text + " 1.5\n");
    EXPECT_EQ(r.iostat, 0) << r.message;
    EXPECT_EQ(bits_of(r.albedo), bits_of(want)) << r.albedo << " instead of " << want;
    EXPECT_EQ(r.distance, 1.5);
  }
#ifndef _WIN32
  freelocale(c_locale);
#endif
}

// --- the record buffer under the reader ---

TEST_F(FreeFormRead, BytesFetchedAheadStayForTheNextStatement) {
  fake.input = "0.3 1.5 7\n2.5\n3.5 9\n";
  start();
  read_outcome first = read_two(true);
  EXPECT_EQ(first.albedo, 0.3);
  EXPECT_EQ(first.distance, 1.5);
  EXPECT_EQ(fake.input_pos, fake.input.size());  // it was all fetched at once
  read_outcome second = read_two(true);
  EXPECT_EQ(second.iostat, 0);
  EXPECT_EQ(second.albedo, 2.5);
  EXPECT_EQ(second.distance, 3.5);
}

TEST_F(FreeFormRead, BadValueAtLineEndDiscardsTheNextLine) {
  fake.input = "1e\n0.5 0.6\n7\n";
  fake.input_lines = true;
  start();
  read_outcome r = read_two(true);
  EXPECT_EQ(r.message, BAD1);
  EXPECT_EQ(fake.input_pos, 11u);  // "0.5 0.6\n" was read and discarded, "7" was not
}

TEST_F(FreeFormRead, FailedReadCountsAsEndOfInput) {
  fake.input = "0.3 1.5\n";
  fake.read_chunk = 4;
  fake.fail_next({.kind = CALL_READ, .at = 2, .count = 1000});  // after "0.3 ", every read fails
  start();
  read_outcome r = read_two(true);
  EXPECT_EQ(r.albedo, 0.3);
  EXPECT_EQ(bits_of(r.distance), MARK_DISTANCE);
  EXPECT_EQ(r.iostat, LIBERROR_END);
}

TEST_F(FreeFormRead, SeparatorsOfAnyLengthKeepTheRecordBufferSmall) {
  std::string input(1000000, ' ');
  for (int i = 0; i < 100000; ++i) input += i % 2 ? "\n" : "\r\n";
  input += "0.3" + std::string(1000000, ' ') + "1.5\n";
  fake.input = input;
  start();
  read_outcome r = read_two(true);
  EXPECT_EQ(r.albedo, 0.3);
  EXPECT_EQ(r.distance, 1.5);
  EXPECT_LE(find_unit(5)->fbuf->len, 512u);  // emptied whenever it was used up
}

// --- the number text's memory ---

TEST_F(FreeFormRead, NumberTextThatCannotGrowFailsTheStatement) {
  // 400 digits: the text is created with 300 characters, then must double.
  fake.input = "0." + std::string(398, '3') + " 1.5\n";
  start();
  fake.fail_next({.kind = CALL_MALLOC, .at = 2, .err = ENOMEM});
  EXPECT_EXIT(read_two(false), ExitedWithCode(2), exactly(report(std::strerror(ENOMEM))));
  read_outcome r = read_two(true);
  EXPECT_EQ(r.iostat, ENOMEM);  // LIBERROR_OS keeps the system's number
  EXPECT_EQ(r.message, std::strerror(ENOMEM));
  EXPECT_EQ(bits_of(r.albedo), MARK_ALBEDO);
}

TEST_F(FreeFormRead, NumberTextThatCannotBeCreatedEndsTheProcess) {
  fake.input = "0.3 1.5\n";
  start();
  fake.fail_next({.kind = CALL_MALLOC, .count = 1000, .err = ENOMEM});
  EXPECT_EXIT(read_two(false), ExitedWithCode(1),
              exactly(std::string("Operating system error: ") + std::strerror(ENOMEM) +
                      "\nMemory allocation failed\n"));
}

}  // namespace
