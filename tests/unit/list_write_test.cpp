// Free-form output records: the leading blank, separators and the rule for
// adjacent strings, character items, and reals in their 25-character field.
// Expected fields were worked out from the exact decimal values of the doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "error.h"
#include "format.h"
#include "list_write.h"
#include "runtime_fixture.h"
#include "runtime_options.h"
#include "unit.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

using item = std::variant<const char*, double>;

// Fixture for whole output statements. Capture starts from an emptied console, so record() can be
// called several times in one test, and the runtime is already started when a test body runs.
class ListWriteTest : public RuntimeTest {
 protected:
  void SetUp() override {
    fake.tty[1] = true;  // each record reaches fd 1 at its end
    start();
  }

  // One free-form WRITE of the items to unit 6; the record without its
  // terminator.
  std::string record(const std::vector<item>& items) {
    // Drops what an earlier statement left, so that the result holds this record alone.
    console().clear();
    st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
    st_write(&dt);
    for (const item& it : items) {
      // get_if yields null when the item holds a double, which selects the real branch. A string
      // goes over with its length and without its NUL, so "" is still transferred, as an item of
      // length 0.
      if (const char* const* text = std::get_if<const char*>(&it)) {
        transfer_character(&dt, *text, static_cast<int32_t>(std::strlen(*text)));
      } else {
        double v = std::get<double>(it);
        // The 8 is the kind, the byte size of a double. Kind 4 is refused, see
        // UnwritableItemsAreInternalErrors.
        transfer_real(&dt, &v, 8);
      }
    }
    // Read while the statement is still open. Each transfer must count as one item, empty strings
    // included.
    EXPECT_EQ(dt.u.item_count, static_cast<int32_t>(items.size()));
    st_write_done(&dt);
    return without_record_end(console());
  }
};

// One row: the items of a single statement and the record they must give, with the leading blank
// but without the record end.
struct record_case {
  const char* name;
  std::vector<item> items;
  const char* record;
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a failing
// row would be shown as raw bytes.
void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }

class RecordTable : public ListWriteTest, public ::testing::WithParamInterface<record_case> {};

TEST_P(RecordTable, WritesExactly) { EXPECT_EQ(record(GetParam().items), GetParam().record); }

// The name becomes part of the test's name, so gtest needs it unique within an instantiation and
// made of letters, digits and underscores only.
std::string record_name(const ::testing::TestParamInfo<record_case>& info) {
  return info.param.name;
}

// The program's own records.
INSTANTIATE_TEST_SUITE_P(
    ProgramRecords, RecordTable,
    ::testing::Values(record_case{"Description",
                                  {"Calcula espectro solar reflejado y reemitido"},
                                  " Calcula espectro solar reflejado y reemitido"},
                      record_case{"TwoBlanks", {"  "}, "   "},
                      record_case{"TrailingBlanksKept",
                                  {"por un cuerpo en equlibrio termico  "},
                                  " por un cuerpo en equlibrio termico  "},
                      record_case{"Prompt",
                                  {"ingrese albedo, distancia heliocentrica (ej: 0.3,1.5)"},
                                  " ingrese albedo, distancia heliocentrica (ej: 0.3,1.5)"},
                      record_case{"TemperatureHeading",
                                  {"Temperatura de equilibrio para rotador rapido, lento:"},
                                  " Temperatura de equilibrio para rotador rapido, lento:"},
                      record_case{"ColumnHeading",
                                  {"lambda en metros, reflejada, emitida rapido, lento"},
                                  " lambda en metros, reflejada, emitida rapido, lento"},
                      // 3 blanks, field, 8 blanks (5 trailing, separator, 2 leading), field, 5.
                      record_case{"TwoReals",
                                  {254.0, 302.12345678901234},
                                  "   254.00000000000000        302.12345678901232     "},
                      record_case{"Temperatures",
                                  {208.1999162736729, 247.59282177562264},
                                  "   208.19991627367290        247.59282177562264     "}),
    record_name);

// One blank between items, none between two strings on a unit without
// delimiters.
INSTANTIATE_TEST_SUITE_P(
    Separators, RecordTable,
    ::testing::Values(record_case{"StringsRunTogether", {"ab", "cd", "e"}, " abcde"},
                      record_case{"StringThenReal", {"T=", 1.0}, " T=   1.0000000000000000     "},
                      record_case{"RealThenString", {1.0, "K"}, "   1.0000000000000000      K"},
                      record_case{"StringAfterRealAfterString",
                                  {"a", 0.5, "b"},
                                  " a  0.50000000000000000      b"},
                      record_case{"EmptyStrings", {"", ""}, " "},
                      record_case{"EmptyThenReal", {"", -1.0}, "   -1.0000000000000000     "},
                      record_case{"ExponentFieldsTouchTheSeparator",
                                  {0.05, -0.05},
                                  "  5.00000000000000028E-002 -5.00000000000000028E-002"}),
    record_name);

// One double and its field of exactly 25 characters, without the separator blank that precedes it
// in the record.
struct real_case {
  const char* name;
  double value;
  const char* field;
};

void PrintTo(const real_case& c, std::ostream* os) { *os << c.name; }

class RealTable : public ListWriteTest, public ::testing::WithParamInterface<real_case> {};

TEST_P(RealTable, WritesTheTwentyFiveCharacterField) {
  const real_case& c = GetParam();
  // Guards the table itself: a row with a miscounted blank stops here instead of being reported as
  // a wrong conversion.
  ASSERT_EQ(std::strlen(c.field), 25u);
  EXPECT_EQ(record({c.value}), std::string(" ") + c.field);
}

std::string real_name(const ::testing::TestParamInfo<real_case>& info) { return info.param.name; }

// Both edges of the fixed layout are here: 0.1 and 99999999999999984 are still fixed, while the
// neighbour below 0.1 and 1e17 take an exponent. Fixed fields show 17 digits and end in five
// blanks where the exponent would stand: 254 gives 2 blanks, 3 digits, the point, 14 digits and 5
// blanks, 25 in all. Exponent fields show 18 digits and fill the width when negative. 1e99 prints
// as 9.99...E+098 because the nearest double lies just below it. NaN never shows its sign bit.
INSTANTIATE_TEST_SUITE_P(
    Fields, RealTable,
    ::testing::Values(
        real_case{"Positive", 254.0, "  254.00000000000000     "},
        real_case{"Negative", -254.0, " -254.00000000000000     "},
        real_case{"One", 1.0, "  1.0000000000000000     "},
        real_case{"Half", 0.5, " 0.50000000000000000     "},
        real_case{"PointOne", 0.1, " 0.10000000000000001     "},
        real_case{"MinusPointOne", -0.1, "-0.10000000000000001     "},
        real_case{"Zero", 0.0, "  0.0000000000000000     "},
        real_case{"NegativeZero", -0.0, " -0.0000000000000000     "},
        real_case{"OneE16", 1e16, "  10000000000000000.     "},
        real_case{"LargestFixed", 99999999999999984.0, "  99999999999999984.     "},
        real_case{"OneE17", 1e17, " 1.00000000000000000E+017"},
        real_case{"BelowPointOne", 0.09999999999999999, " 9.99999999999999917E-002"},
        real_case{"PointZeroFive", 0.05, " 5.00000000000000028E-002"},
        real_case{"MinusPointZeroFive", -0.05, "-5.00000000000000028E-002"},
        real_case{"OneEMinus100", 1e-100, " 1.00000000000000002E-100"},
        real_case{"SmallestSubnormal", 4.9406564584124654e-324, " 4.94065645841246544E-324"},
        real_case{"OneEPlus99", 1e99, " 9.99999999999999967E+098"},
        real_case{"NaN", nan_value, "                      NaN"},
        real_case{"NaNWithSignBit", std::copysign(nan_value, -1.0), "                      NaN"},
        real_case{"PlusInfinity", inf, "                +Infinity"},
        real_case{"MinusInfinity", -inf, "                -Infinity"}),
    real_name);

// The digits shown are the 23-digit string rounded half up once more, not a
// single correct rounding of the double.
INSTANTIATE_TEST_SUITE_P(
    DoubleRounding, RealTable,
    ::testing::Values(
        // Exactly 15.81482268745364549999976588...; to 23 digits
        // 15.814822687453645500000, whose 18th digit 5 rounds up. Rounded once,
        // the 17 digits would end in ...645.
        real_case{"FixedLayout", 15.814822687453645, "  15.814822687453646     "},
        // Exactly 7.62301064750310760499997188...e-153; to 23 digits
        // 7.6230106475031076050000e-153, whose 19th digit 5 rounds up. Rounded
        // once, the 18 digits would end in ...760.
        real_case{"ExponentLayout", 7.6230106475031076e-153, " 7.62301064750310761E-153"},
        // Exactly 123456789012345.625, a tie at 17 digits: half up, not to even.
        real_case{"TieRoundsUp", 123456789012345.625, "  123456789012345.63     "}),
    real_name);

// The option replaces only what stands between items. The record still opens with one blank, "a"
// and "b" still run together, and ", " comes before the field of 1.0, which brings two blanks of
// its own, and again before "c".
TEST_F(ListWriteTest, SeparatorComesFromTheOptions) {
  options.separator = ", ";
  options.separator_len = 2;
  EXPECT_EQ(record({"a", "b", 1.0, "c"}), " ab,   1.0000000000000000     , c");
}

// With a delimiter set, neighbouring strings get a separator again. Only the delimiter in use is
// doubled inside the text: apostrophes turn it's into 'it''s' but leave the quote in x"y alone.
TEST_F(ListWriteTest, DelimitedStringsAreQuotedAndSeparated) {
  struct delim_case {
    unit_delim delim;
    const char* record;
  } cases[] = {
      {DELIM_APOSTROPHE, " 'it''s' 'x\"y'"},
      {DELIM_QUOTE, " \"it's\" \"x\"\"y\""},
  };
  for (const delim_case& c : cases) {
    SCOPED_TRACE(c.record);
    io_unit* u = find_unit(6);
    ASSERT_NE(u, nullptr);
    u->flags.delim = c.delim;
    // The unit has to be released before record() runs, since its statement works on the same
    // unit. The delimiter stays in the unit's flags until the next pass overwrites it.
    unlock_unit(u);
    EXPECT_EQ(record({"it's", "x\"y"}), c.record);
  }
}

TEST_F(ListWriteTest, RealItemRestoresTheScaleFactor) {
  console().clear();
  st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
  st_write(&dt);
  // Set after st_write has begun the statement, so that 3 is in force when the real item arrives.
  dt.u.scale_factor = 3;
  double v = 1.0;
  transfer_real(&dt, &v, 8);
  EXPECT_EQ(dt.u.scale_factor, 3);
  // A real leaves this flag clear, and a string that follows a real gets its separator, as in the
  // RealThenString row.
  EXPECT_TRUE(dt.u.char_flag == false);
  st_write_done(&dt);
  // Written with scale factor 1 whatever the statement's was.
  EXPECT_EQ(console(), "   1.0000000000000000     \r\n");
}

TEST_F(ListWriteTest, ArrayOfElementsIsOneItemEach) {
  console().clear();
  st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
  st_write(&dt);
  double v[2] = {1.0, -0.0};
  // The last argument is the number of elements. Two doubles that lie side by side must give the
  // same record as two separate transfers.
  list_formatted_write(&dt, BT_REAL, v, 8, 8, 2);
  EXPECT_EQ(dt.u.item_count, 2);
  st_write_done(&dt);
  // Seven blanks part the numbers: five that end the first field, one separator, and one that
  // opens the field of -0.0.
  EXPECT_EQ(console(), "   1.0000000000000000       -0.0000000000000000     \r\n");
}

// These numbers shape the fields in RealTable: width 25, 17 digits, and 3 exponent digits as in
// E-002. Under scale factor 1 the exponent layout puts one digit before the point and 17 after it,
// hence its 18 digits.
TEST_F(ListWriteTest, SetFnodeDefaultIsTheGeneralizedDescriptor) {
  st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
  // Zeroed first, so the values checked below can only come from the call.
  fnode f{};
  set_fnode_default(&dt, &f, 8);
  EXPECT_EQ(f.format, FMT_G);
  EXPECT_EQ(f.u.real.w, 25);
  EXPECT_EQ(f.u.real.d, 17);
  EXPECT_EQ(f.u.real.e, 3);
}

using ListWriteDeathTest = ListWriteTest;

// Each statement runs in a child process that must exit with status 3, so the unfinished write
// does not disturb the parent. The report has to reach the real standard error, where gtest
// matches it as a regular expression; hence pass_stderr and the escaped parentheses.
TEST_F(ListWriteDeathTest, UnwritableItemsAreInternalErrors) {
  fake.pass_stderr = true;
  EXPECT_EXIT(
      {
        st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
        st_write(&dt);
        int32_t i = 1;
        list_formatted_write(&dt, BT_INTEGER, &i, 4, 4, 1);
      },
      ::testing::ExitedWithCode(3), "Internal Error: list_formatted_write\\(\\): Bad type");
  // Here the type is acceptable and only the kind is not, so the failure is a different report
  // from the one for an integer.
  EXPECT_EXIT(
      {
        st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
        st_write(&dt);
        float f = 1.0f;
        transfer_real(&dt, &f, 4);
      },
      ::testing::ExitedWithCode(3), "Internal Error: bad real kind");
}

}  // namespace
