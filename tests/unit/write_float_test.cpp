// The number field engine, field by field: E placement and exponent widths,
// the second rounding and its carries, asterisk fields, signed zeros,
// infinities and NaNs, and the fixed/exponent choice of the G layout.
// Expected fields were worked out from the exact decimal values of the doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "error.h"
#include "fbuf.h"
#include "runtime_fixture.h"
#include "runtime_options.h"
#include "unit.h"
#include "write_float.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

fnode descriptor(format_token kind, int w, int d, int e = -1) {
  fnode f{};
  f.format = kind;
  f.u.real.w = w;
  f.u.real.d = d;
  f.u.real.e = e;
  return f;
}

struct field_case {
  const char* name;
  fnode f;
  int scale;
  double value;
  const char* field;
};

void PrintTo(const field_case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<field_case>& info) { return info.param.name; }

// Runs write_float inside a free-form WRITE on unit 6 and returns the field:
// the record without its terminator (write_float writes no leading blank).
class FieldTest : public RuntimeTest {
 protected:
  void SetUp() override {
    fake.tty[1] = true;  // each record reaches fd 1 at its end
    start();
  }

  std::string field(const fnode& f, double value, int scale = 0,
                    const std::function<void(st_parameter_dt&)>& adjust = nullptr) {
    console().clear();
    st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
    st_write(&dt);
    dt.u.scale_factor = scale;
    if (adjust) adjust(dt);
    write_float(&dt, &f, reinterpret_cast<const char*>(&value), 8);
    EXPECT_EQ(dt.u.scale_factor, scale) << "scale factor not restored";
    st_write_done(&dt);
    return without_record_end(console());
  }
};

class FieldTable : public FieldTest, public ::testing::WithParamInterface<field_case> {};

TEST_P(FieldTable, WritesExactly) {
  const field_case& c = GetParam();
  std::string got = field(c.f, c.value, c.scale);
  EXPECT_EQ(got, c.field);
  EXPECT_EQ(got.size(), static_cast<size_t>(c.f.u.real.w));
}

const fnode e20_10 = descriptor(FMT_E, 20, 10);

// The data file's E20.10 fields.
INSTANTIATE_TEST_SUITE_P(
    DataFileRows, FieldTable,
    ::testing::Values(
        field_case{"SmallFlux", e20_10, 0, 1.0232929922807541e-08, "    0.1023292992E-07"},
        field_case{"OneEMinus99", e20_10, 0, 1e-99, "    0.1000000000E-98"},
        field_case{"MinusOne", e20_10, 0, -1.0, "   -0.1000000000E+01"},
        field_case{"OneEPlus100", e20_10, 0, 1e+100, "    0.1000000000+101"},
        field_case{"OnePointFiveEPlus300", e20_10, 0, 1.5e+300, "    0.1500000000+301"},
        field_case{"OneEMinus300", e20_10, 0, 1e-300, "    0.1000000000-299"},
        field_case{"SmallestSubnormal", e20_10, 0, 4.9406564584124654e-324, "    0.4940656458-323"},
        field_case{"LargestDouble", e20_10, 0, 1.7976931348623157e+308, "    0.1797693135+309"},
        field_case{"ExponentZero", e20_10, 0, 0.5, "    0.5000000000E+00"}),
    case_name);

// A rounding that reaches a new decade moves the exponent (or the point).
INSTANTIATE_TEST_SUITE_P(
    Carry, FieldTable,
    ::testing::Values(
        // The conversion carries by itself: 10 digits of 9.99999999996.
        field_case{"ConversionCarries", e20_10, 0, 9.99999999996, "    0.1000000000E+02"},
        field_case{"ConversionCarriesNegative", e20_10, 0, -9.99999999996, "   -0.1000000000E+02"},
        field_case{"ConversionCarriesBelowOne", e20_10, 0, 0.99999999999, "    0.1000000000E+01"},
        // Under a scale factor the engine rounds the 23-digit string itself.
        field_case{"EngineCarriesScaleOne", e20_10, 1, 9.999999999996, "    1.0000000000E+01"},
        field_case{"EngineCarriesNegativeScale", e20_10, -2, 0.99999999999, "    0.0010000000E+03"},
        field_case{"NegativeScale", e20_10, -2, 1234.5678, "    0.0012345678E+06"},
        field_case{"ScaleThree", e20_10, 3, 1234.5678, "    123.45678000E+01"},
        field_case{"LargestScaleEndsInPoint", e20_10, 11, 1.0, "    10000000000.E-10"},
        // F: the carry adds a digit before the point, or gives up a leading zero.
        field_case{"FixedCarryAddsDigit", descriptor(FMT_F, 10, 3), 0, 9.9996, "    10.000"},
        field_case{"FixedCarryGivesUpZero", descriptor(FMT_F, 10, 3), 0, 0.0996, "     0.100"},
        field_case{"FixedRoundsIntoLastPlace", descriptor(FMT_F, 10, 1), 0, 0.06, "       0.1"},
        field_case{"FixedFarBelowLastPlace", descriptor(FMT_F, 10, 1), 0, 0.0006, "       0.0"},
        // More digits than the conversion gives: zeros after the 23rd.
        field_case{"TwentyThreeDigits", descriptor(FMT_E, 30, 23), 0, 0.1,
                   " 0.10000000000000000555112E+00"},
        field_case{"ZerosBeyondTwentyThree", descriptor(FMT_E, 32, 25), 0, 0.1,
                   " 0.1000000000000000055511200E+00"}),
    case_name);

// With a letter up to exponent 99, without it up to 999, or as given.
INSTANTIATE_TEST_SUITE_P(
    ExponentDigits, FieldTable,
    ::testing::Values(
        field_case{"Minus99KeepsLetter", e20_10, 0, 1e-100, "    0.1000000000E-99"},
        field_case{"Plus100DropsLetter", e20_10, 0, 1e+99, "    0.1000000000+100"},
        field_case{"GivenThree", descriptor(FMT_E, 20, 10, 3), 0, 1.0232929922807541e-08,
                   "   0.1023292992E-007"},
        field_case{"GivenThreeZero", descriptor(FMT_E, 20, 10, 3), 0, 0.0, "   0.0000000000E+000"},
        field_case{"GivenOne", descriptor(FMT_E, 20, 10, 1), 0, 1.0232929922807541e-08,
                   "     0.1023292992E-7"},
        field_case{"GivenFour", descriptor(FMT_E, 20, 10, 4), 0, 1e-100, "  0.1000000000E-0099"},
        field_case{"GivenTwoFits", descriptor(FMT_E, 20, 10, 2), 0, 1e-99, "    0.1000000000E-98"},
        // Three exponent digits do not fit in two (nor 2 in 1).
        field_case{"GivenTwoTooFew", descriptor(FMT_E, 20, 10, 2), 0, 1e+100,
                   "********************"},
        field_case{"GivenOneTooFew", descriptor(FMT_E, 20, 10, 1), 0, 1e-300,
                   "********************"},
        field_case{"GivenTwoAt100", descriptor(FMT_E, 20, 10, 2), 0, 1e+99, "********************"},
        field_case{"GivenOneAt9", descriptor(FMT_E, 20, 10, 1), 0, 1e+8, "     0.1000000000E+9"},
        field_case{"GivenOneAt10", descriptor(FMT_E, 20, 10, 1), 0, 1e+9, "********************"}),
    case_name);

// A field that cannot hold the value is w asterisks; the optional zero before
// the point goes first.
INSTANTIATE_TEST_SUITE_P(
    Asterisks, FieldTable,
    ::testing::Values(
        field_case{"TooNarrow", descriptor(FMT_E, 8, 5), 0, 1.0, "********"},
        field_case{"TooNarrowForSign", descriptor(FMT_E, 10, 5), 0, -1.0, "**********"},
        field_case{"NoRoomForLeadingZero", descriptor(FMT_E, 10, 5), 0, 1.0, ".10000E+01"},
        field_case{"NoRoomForLeadingZeroSigned", descriptor(FMT_E, 11, 5), 0, -1.0, "-.10000E+01"},
        field_case{"LeadingZeroFits", descriptor(FMT_E, 11, 5), 0, 1.0, "0.10000E+01"},
        // G: the fixed part overflows and the trailing blanks still follow.
        field_case{"GeneralizedFixedPart", descriptor(FMT_G, 12, 17, 3), 1, 1.0, "*******     "},
        field_case{"GeneralizedExponentPart", descriptor(FMT_G, 12, 17, 3), 1, 1e-5,
                   "************"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    SignedZero, FieldTable,
    ::testing::Values(field_case{"Zero", e20_10, 0, 0.0, "    0.0000000000E+00"},
                      field_case{"NegativeZero", e20_10, 0, -0.0, "   -0.0000000000E+00"},
                      field_case{"ZeroScaleOne", e20_10, 1, 0.0, "    0.0000000000E+00"},
                      field_case{"NegativeBelowLastPlace", descriptor(FMT_F, 10, 1), 0, -0.0006,
                                 "      -0.0"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    InfNan, FieldTable,
    ::testing::Values(field_case{"NaN", e20_10, 0, nan_value, "                 NaN"},
                      field_case{"NaNWithSignBit", e20_10, 0, std::copysign(nan_value, -1.0),
                                 "                 NaN"},
                      field_case{"PlusInfinity", e20_10, 0, inf, "           +Infinity"},
                      field_case{"MinusInfinity", e20_10, 0, -inf, "           -Infinity"},
                      field_case{"NaNWidth1", descriptor(FMT_E, 1, 0), 0, nan_value, "*"},
                      field_case{"InfWidth2", descriptor(FMT_E, 2, 0), 0, inf, "**"},
                      field_case{"NaNWidth3", descriptor(FMT_E, 3, 1), 0, nan_value, "NaN"},
                      field_case{"InfWidth3", descriptor(FMT_E, 3, 1), 0, inf, "Inf"},
                      field_case{"MinusInfWidth3", descriptor(FMT_E, 3, 1), 0, -inf, "***"},
                      field_case{"NaNWidth4", descriptor(FMT_E, 4, 1), 0, nan_value, " NaN"},
                      field_case{"InfWidth4", descriptor(FMT_E, 4, 1), 0, inf, "+Inf"},
                      field_case{"MinusInfWidth8", descriptor(FMT_E, 8, 1), 0, -inf, "    -Inf"},
                      field_case{"InfWidth9", descriptor(FMT_E, 9, 1), 0, inf, "+Infinity"},
                      field_case{"MinusInfWidth9", descriptor(FMT_E, 9, 1), 0, -inf, "-Infinity"},
                      // No trailing blanks after a generalized NaN.
                      field_case{"GeneralizedNaN", descriptor(FMT_G, 25, 17, 3), 1, nan_value,
                                 "                      NaN"}),
    case_name);

const fnode g_default = descriptor(FMT_G, 25, 17, 3);
const fnode g12_5 = descriptor(FMT_G, 12, 5);
const fnode g10_1 = descriptor(FMT_G, 10, 1);

// The choice of layout and of the digits after the point is exact. The
// doubles 99.9995, 9999.949999999999, 0.95 and 0.9999999999999994 lie just
// below their bound B(k) = 10^(k-1) (1 - 0.5/10^d), but the bound evaluated
// in double rounds down onto them, so a double comparison would take one
// digit too few after the point (and round up to "100.00" for 99.9995).
INSTANTIATE_TEST_SUITE_P(
    GSelectionBoundaries, FieldTable,
    ::testing::Values(
        field_case{"PointOneIsFixed", g_default, 1, 0.1, " 0.10000000000000001     "},
        field_case{"BelowPointOneIsExponent", g_default, 1, 0.09999999999999999,
                   " 9.99999999999999917E-002"},
        field_case{"LargestFixed", g_default, 1, 99999999999999984.0, "  99999999999999984.     "},
        field_case{"BelowLargestFixed", g_default, 1, 99999999999999968.0,
                   "  99999999999999968.     "},
        field_case{"OneE17IsExponent", g_default, 1, 1e17, " 1.00000000000000000E+017"},
        field_case{"SeventeenDigitsEndInPoint", g_default, 1, 1e16, "  10000000000000000.     "},
        field_case{"ZeroIsFixed", g_default, 1, 0.0, "  0.0000000000000000     "},
        field_case{"JustBelowBoundD5", g12_5, 0, 99.9995, "  99.999    "},
        field_case{"JustBelowBoundD5Upper", g12_5, 0, 9999.949999999999, "  9999.9    "},
        field_case{"JustBelowBoundD1", g10_1, 0, 0.95, "   0.9    "},
        field_case{"JustBelowBoundD15", descriptor(FMT_G, 25, 15, 3), 0, 0.9999999999999994,
                   "   0.999999999999999     "},
        // P - 0.5 is a double for small d: the tie takes the exponent layout.
        field_case{"TieAtUpperBoundD5", g12_5, 0, 99999.5, " 0.10000E+06"},
        field_case{"BelowTieD5", g12_5, 0, 99999.49999999999, "  99999.    "},
        field_case{"TieAtUpperBoundD1", g10_1, 0, 9.5, "   0.1E+02"},
        field_case{"BelowUpperBoundD1", g10_1, 0, 9.4, "    9.    "},
        field_case{"LowerBoundD5", g12_5, 0, 0.0999995, " 0.10000    "},
        field_case{"ZeroD5", g12_5, 0, 0.0, "  0.0000    "},
        // No digit at all: the bound is 0.5 in each decade.
        field_case{"BelowHalfD0", descriptor(FMT_G, 10, 0), 0, 0.3, "    0.    "},
        field_case{"AboveHalfD0", descriptor(FMT_G, 10, 0), 0, 0.06, "    0.    "}),
    case_name);

// Fields wider than 32 characters are assembled piece by piece, the others
// in fixed-size moves: both must give the same characters.
INSTANTIATE_TEST_SUITE_P(
    WideFields, FieldTable,
    ::testing::Values(field_case{"Exponent", descriptor(FMT_E, 40, 10), 0, -1.0,
                                 "                       -0.1000000000E+01"},
                      field_case{"ExponentCarry", descriptor(FMT_E, 40, 10), 1, 9.999999999996,
                                 "                        1.0000000000E+01"},
                      field_case{"FixedCarry", descriptor(FMT_F, 40, 3), 0, 9.9996,
                                 "                                  10.000"},
                      field_case{"FixedCarryNegative", descriptor(FMT_F, 40, 3), 0, -0.0996,
                                 "                                  -0.100"},
                      field_case{"GeneralizedFixed", descriptor(FMT_G, 40, 17, 3), 1, 254.0,
                                 "                 254.00000000000000     "},
                      field_case{"GeneralizedRoundsUp", descriptor(FMT_G, 40, 17, 3), 1, 0.1,
                                 "                0.10000000000000001     "},
                      field_case{"GeneralizedExponent", descriptor(FMT_G, 40, 17, 3), 1, -0.05,
                                 "               -5.00000000000000028E-002"}),
    case_name);

// Beyond 21 digits the 23-digit string cannot place every bound, and the
// choice is made on the exact value of the double.
const fnode g35_22 = descriptor(FMT_G, 35, 22, 3);
INSTANTIATE_TEST_SUITE_P(
    GManyDigits, FieldTable,
    ::testing::Values(
        field_case{"PointOne", g35_22, 0, 0.1, "      0.1000000000000000055511     "},
        field_case{"BelowPointOne", g35_22, 0, 0.09999999999999999,
                   "      0.9999999999999999167333E-001"},
        field_case{"BelowOne", g35_22, 0, 0.9999999999999999,
                   "      0.9999999999999998889777     "},
        field_case{"AllDigitsBeforePoint", g35_22, 0, 1e21, "       1000000000000000000000.     "},
        field_case{"UpperBound", g35_22, 0, 1e22, "      0.1000000000000000000000E+023"},
        field_case{"TwentyOneDigits", descriptor(FMT_G, 30, 21), 0, 0.1,
                   "   0.100000000000000005551    "},
        // 25 digits: a string of 1 and zeros may have carried up from just
        // below the bound, so these too are placed on the exact value.
        field_case{"One25", descriptor(FMT_G, 40, 25, 3), 0, 1.0,
                   "         1.000000000000000000000000     "},
        field_case{"Hundred25", descriptor(FMT_G, 40, 25, 3), 0, 100.0,
                   "         100.0000000000000000000000     "},
        field_case{"PointOne25", descriptor(FMT_G, 40, 25, 3), 0, 0.1,
                   "        0.1000000000000000055511200     "},
        field_case{"OneE23At25", descriptor(FMT_G, 40, 25, 3), 0, 1e23,
                   "         99999999999999991611392.00     "}),
    case_name);

TEST_F(FieldTest, SignPlusModeShowsPlusOnPositiveValuesOnly) {
  auto plus = [](st_parameter_dt& dt) { dt.u.sign_status = SIGN_PLUS; };
  EXPECT_EQ(field(e20_10, 1.0, 0, plus), "   +0.1000000000E+01");
  EXPECT_EQ(field(e20_10, -1.0, 0, plus), "   -0.1000000000E+01");
  EXPECT_EQ(field(e20_10, 0.0, 0, plus), "   +0.0000000000E+00");
  EXPECT_EQ(field(e20_10, nan_value, 0, plus), "                 NaN");
}

TEST_F(FieldTest, ZeroSignFollowsCompileOption) {
  compile_options.sign_zero = 0;
  EXPECT_EQ(field(e20_10, -0.0), "    0.0000000000E+00");
  EXPECT_EQ(field(descriptor(FMT_F, 10, 1), -0.0006), "       0.0");
  EXPECT_EQ(field(e20_10, -1.0), "   -0.1000000000E+01");
}

TEST_F(FieldTest, DecimalCommaUnit) {
  auto comma = [](st_parameter_dt& dt) { dt.u.current_unit->decimal_status = DECIMAL_COMMA; };
  EXPECT_EQ(field(e20_10, 1.0, 0, comma), "    0,1000000000E+01");
  EXPECT_EQ(field(g_default, 254.0, 1, comma), "  254,00000000000000     ");
}

TEST_F(FieldTest, GeneralizedRestoresScaleFactor) {
  // field() checks the statement's scale factor after each call.
  EXPECT_EQ(field(g_default, 254.0, 1), "  254.00000000000000     ");
  EXPECT_EQ(field(g_default, 254.0, 0), "  254.00000000000000     ");
  // Scale factor 0 in the exponent layout: the 0.d form.
  EXPECT_EQ(field(g_default, 0.05, 0), " 0.50000000000000003E-001");
}

// A descriptor planned for a way of its own (plan_field: the plain E fields,
// and E20.10 with its pieces in place) writes what the general field
// writes, for every kind of value, under either sign mode, either decimal
// mark and either treatment of a zero's sign; the other descriptors plan
// the general way itself.
TEST_F(FieldTest, PlannedFieldsWriteWhatTheGeneralFieldWrites) {
  const fnode descriptors[] = {
      descriptor(FMT_E, 20, 10), descriptor(FMT_E, 12, 3),    descriptor(FMT_E, 9, 2),
      descriptor(FMT_E, 8, 2),   descriptor(FMT_E, 7, 2),     descriptor(FMT_E, 6, 1),
      descriptor(FMT_E, 5, 1),   descriptor(FMT_E, 1, 1),     descriptor(FMT_E, 25, 17),
      descriptor(FMT_E, 30, 23), descriptor(FMT_E, 32, 24),   descriptor(FMT_E, 33, 10),
      descriptor(FMT_E, 10, 0),  descriptor(FMT_E, 12, 3, 2), descriptor(FMT_F, 12, 3)};
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.1,
                           -2.5,
                           9.99999999995e9,  // rounds up into a new decade
                           9.9999999999e99,  // ... and into a three-digit exponent
                           1e-99,
                           1e100,
                           -1.5e-100,
                           6.02214076e23,
                           1.0232929922807541e-08,
                           5e-324,
                           2.2250738585072014e-308,
                           std::numeric_limits<double>::max(),
                           inf,
                           -inf,
                           nan_value};
  const int saved_sign_zero = compile_options.sign_zero;
  for (const unit_sign sign : {SIGN_SUPPRESS, SIGN_PLUS}) {
    for (const unit_decimal decimal : {DECIMAL_POINT, DECIMAL_COMMA}) {
      for (const int sign_zero : {0, 1}) {
        io_unit* u = find_unit(6);
        u->flags.sign = sign;
        u->flags.decimal = decimal;
        compile_options.sign_zero = sign_zero;
        for (const fnode& general : descriptors) {
          fnode planned = general;
          plan_field(&planned);
          for (const double v : values) {
            SCOPED_TRACE(testing::Message() << "E" << general.u.real.w << "." << general.u.real.d
                                            << " " << v << " sign " << sign << " decimal "
                                            << decimal << " sign_zero " << sign_zero);
            std::string out[2];
            for (int way = 0; way < 2; ++way) {
              console().clear();
              // Handled, so that a descriptor in error (E10.0) is an outcome too.
              int32_t iostat = 0;
              st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT | IOPARM_HAS_IOSTAT);
              dt.common.iostat = &iostat;
              st_write(&dt);
              const char* source = reinterpret_cast<const char*>(&v);
              try {
                if (way == 0)
                  write_float(&dt, &general, source, 8);
                else
                  write_e(&dt, &planned, source, 8);
              } catch (const handled_outcome&) {
              }
              st_write_done(&dt);
              out[way] = console() + " status " + std::to_string(iostat);
            }
            EXPECT_EQ(out[1], out[0]);
          }
        }
      }
    }
  }
  compile_options.sign_zero = saved_sign_zero;
  // Only the descriptors the ways serve are planned for them.
  fnode e10_0 = descriptor(FMT_E, 10, 0), e12_3e2 = descriptor(FMT_E, 12, 3, 2),
        e33_10 = descriptor(FMT_E, 33, 10), e20_10_plan = descriptor(FMT_E, 20, 10),
        e12_3 = descriptor(FMT_E, 12, 3);
  for (fnode* f : {&e10_0, &e12_3e2, &e33_10, &e20_10_plan, &e12_3}) plan_field(f);
  EXPECT_EQ(e10_0.plan.kind, 0);
  EXPECT_EQ(e12_3e2.plan.kind, 0);
  EXPECT_EQ(e33_10.plan.kind, 0);
  EXPECT_NE(e20_10_plan.plan.kind, 0);
  EXPECT_NE(e12_3.plan.kind, 0);
  EXPECT_NE(e20_10_plan.plan.kind, e12_3.plan.kind);
}

TEST_F(FieldTest, WriteEIsWriteFloat) {
  console().clear();
  st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
  st_write(&dt);
  double v = 1.0232929922807541e-08;
  write_e(&dt, &e20_10, reinterpret_cast<const char*>(&v), 8);
  st_write_done(&dt);
  EXPECT_EQ(console(), "    0.1023292992E-07\r\n");
}

// A statement that handles its errors gets the message and no field.
TEST_F(FieldTest, DescriptorErrorsAreReportedBeforeTheFieldIsReserved) {
  struct error_case {
    fnode f;
    int scale;
    const char* message;
  } cases[] = {
      {descriptor(FMT_E, 20, 0), 0,
       "Precision not greater than zero in format specifier 'E' or 'D'"},
      {descriptor(FMT_E, 20, 10), -10, "Scale factor out of range in format specifier 'E' or 'D'"},
      {descriptor(FMT_E, 20, 10), 12, "Scale factor out of range in format specifier 'E' or 'D'"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.message);
    console().clear();
    char msg[100];
    st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT | IOPARM_ERR | IOPARM_HAS_IOMSG);
    dt.common.iomsg = msg;
    dt.common.iomsg_len = sizeof msg;
    st_write(&dt);
    dt.u.scale_factor = c.scale;
    double v = 1.0;
    io_unit* u = dt.u.current_unit;
    size_t before = u->fbuf->pos;
    EXPECT_THROW(write_float(&dt, &c.f, reinterpret_cast<const char*>(&v), 8), handled_outcome);
    EXPECT_EQ(dt.common.flags & IOPARM_LIBRETURN_MASK, IOPARM_LIBRETURN_ERROR);
    EXPECT_EQ(std::string(msg, std::strlen(c.message)), c.message);
    EXPECT_EQ(u->fbuf->pos, before);
    st_write_done(&dt);
    EXPECT_EQ(console(), "");
  }
}

// A generalized fixed field that the record cannot take is not followed by
// its trailing blanks, though they alone would still fit.
TEST_F(FieldTest, NoTrailingBlanksAfterAFieldThatDidNotFit) {
  io_unit* u = find_unit(6);
  ASSERT_NE(u, nullptr);
  u->recl = 20;  // a limit of its own: no longer the console's
  unlock_unit(u);
  st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT | IOPARM_EOR);
  st_write(&dt);
  double v = 254.0;
  transfer_real(&dt, &v, 8);  // the leading blank fits, the 20 characters do not
  EXPECT_EQ(dt.common.flags & IOPARM_LIBRETURN_MASK, IOPARM_LIBRETURN_EOR);
  EXPECT_EQ(u->fbuf->pos, 1u);
  st_write_done(&dt);
}

using FieldDeathTest = FieldTest;

TEST_F(FieldDeathTest, PrecisionZeroEndsTheProgram) {
  fake.pass_stderr = true;
  fnode f = descriptor(FMT_E, 20, 0);
  EXPECT_EXIT(field(f, 1.0), ::testing::ExitedWithCode(2),
              "quelmarin runtime error: Precision not greater than zero in format specifier "
              "'E' or 'D'");
}

TEST_F(FieldDeathTest, ScaleFactorOutOfRangeEndsTheProgram) {
  fake.pass_stderr = true;
  EXPECT_EXIT(field(e20_10, 1.0, -10), ::testing::ExitedWithCode(2),
              "quelmarin runtime error: Scale factor out of range in format specifier 'E' or 'D'");
}

TEST_F(FieldDeathTest, ImpossibleDescriptorsAreInternalErrors) {
  fake.pass_stderr = true;
  EXPECT_EXIT(field(descriptor(FMT_E, 20, -1), 1.0), ::testing::ExitedWithCode(3),
              "Internal Error: Unspecified precision");
  EXPECT_EXIT(field(descriptor(FMT_I, 20, 10), 1.0), ::testing::ExitedWithCode(3),
              "Internal Error: Unexpected format token");
  EXPECT_EXIT(
      {
        st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
        st_write(&dt);
        float v = 1.0f;
        write_float(&dt, &e20_10, reinterpret_cast<const char*>(&v), 4);
      },
      ::testing::ExitedWithCode(3), "Internal Error: bad real kind");
}

}  // namespace
