// The plot companion: reading data files, what the summary finds in them,
// and the picture's structure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "labels.h"
#include "summary.h"
#include "svg.h"
#include "table.h"
#include "model_grid.h"
#include "thermal.h"

namespace {

// Serves both as the expected result for fields that overflow and as a value planted in tables to
// open a gap in a curve.
constexpr double inf = std::numeric_limits<double>::infinity();

// Each sample line starts with a blank and ends in CR LF, so the reader has to accept both. The
// cases below are glued together from these pieces, which is why every piece carries its own line
// end.
const std::string heading = " Temperatura de equilibrio para rotador rapido, lento:\r\n";
const std::string temps = "   208.19991627367290        247.59282177562264     \r\n";
const std::string columns = " lambda en metros, reflejada, emitida rapido, lento\r\n";
// Each field takes 20 columns: four blanks and a 16-character number. Tests that build rows by
// hand must keep this width wherever fields touch.
const std::string row1 = "    0.1023292992E-07    0.2181412821E-86    0.1000000000E-98    0.1000000000E-98\r\n";
const std::string row2 = "    0.1047128548E-07    0.4937456911E-84    0.1000000000E-98    0.1000000000E-98\r\n";

// What one complete read gave. The error is worth looking at only when ok is false, and the table
// is handed over even then, holding whatever the reader had collected.
struct read_result {
  bool ok;
  table_error err;
  spectrum_table table;
};

// Feeds text in pieces of `piece` bytes (0: whole).
read_result read_text(const std::string& text, std::size_t piece = 0) {
  table_reader r;
  read_result out{true, {}, {}};
  // For an empty text with piece 0 the step is 0 as well, but the loop below then has nothing to
  // cover and does not run. Empty input goes straight to finish_table, which has to report it.
  std::size_t step = piece == 0 ? text.size() : piece;
  // Stops at the first refused piece, so a later call cannot replace the first error. substr
  // shortens the last piece: 10 bytes in steps of 7 arrive as 7 and 3.
  for (std::size_t i = 0; i < text.size() && out.ok; i += step)
    out.ok = feed_table(r, std::string_view(text).substr(i, step), out.err);
  // The end of input is announced only after every piece was accepted. Faults that show only at
  // the end, such as a last record without a line end, come from here.
  if (out.ok) out.ok = finish_table(r, out.err);
  out.table = std::move(r.table);
  return out;
}

// ---- Fields ----------------------------------------------------------------

struct field_case {
  const char* name;
  const char* text;
  double value;
};

// Runs one test per spelling of a number, so a failure names the spelling that broke.
class FieldReads : public ::testing::TestWithParam<field_case> {};

TEST_P(FieldReads, AsTheNumberItWrites) {
  double v = 0;
  ASSERT_TRUE(parse_field(GetParam().text, v)) << GetParam().text;
  // Compares exactly, not within a tolerance: the field must give the same double as the compiler
  // gives for the literal. Infinities compare equal too, so they need no case of their own.
  EXPECT_EQ(v, GetParam().value) << GetParam().text;
  // -0.0 == 0.0 holds, so the comparison above would accept a lost minus sign; only the sign bit
  // tells them apart.
  EXPECT_EQ(std::signbit(v), std::signbit(GetParam().value));
}

// The less obvious spellings: a three-digit exponent may drop its letter, so 0.4908178846+154
// means 0.4908178846e154, and D stands for E, so 1D5 is 100000. Numbers beyond a double's range
// are still read, as an infinity or as zero, not refused. The case names become test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    PlotFields, FieldReads,
    ::testing::Values(field_case{"e_field", "    0.1023292992E-07", 0.1023292992e-7},
                      field_case{"floor", "0.1000000000E-98", 1e-99},
                      field_case{"three_digit_exponent", "0.4908178846+154", 0.4908178846e154},
                      field_case{"three_digit_negative", "0.1285025585-238", 0.1285025585e-238},
                      field_case{"free_form", "208.19991627367290", 208.19991627367290},
                      field_case{"free_form_exponent", "2.54991779680339119E+102",
                                 2.54991779680339119e102},
                      field_case{"exponent_leading_zero", "2.78773617063208211E+077",
                                 2.78773617063208211e77},
                      field_case{"d_exponent", "1D5", 1e5},
                      field_case{"lower_e", "-2.5e-3", -2.5e-3},
                      field_case{"leading_point", "+.5", 0.5},
                      field_case{"trailing_point", "5.", 5.0},
                      field_case{"negative_zero", "-0.0000000000E+00", -0.0},
                      field_case{"beyond_range", "1e999999999999999999", inf},
                      field_case{"beyond_range_negative", "-9E+400", -inf},
                      field_case{"below_range", "1e-999999", 0.0},
                      field_case{"plus_infinity", "           +Infinity", inf},
                      field_case{"minus_infinity", "-Infinity", -inf},
                      field_case{"bare_infinity", "Infinity", inf},
                      field_case{"short_infinity", "inf", inf}),
    [](const auto& info) { return std::string(info.param.name); });

// NaN equals nothing, itself included, so these two spellings cannot join the table of cases above
// and are checked with isnan. Both give NaN; only the flag tells a field of asterisks from a
// written NaN.
TEST(PlotFields, NaNAndAsterisksAreValuesOutsideTheCurves) {
  double v = 0;
  bool stars = false;
  ASSERT_TRUE(parse_field("                 NaN", v, &stars));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_FALSE(stars);
  ASSERT_TRUE(parse_field("********************", v, &stars));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(stars);
}

// The whole field has to be one number. A valid beginning is not enough: 1e5x, 1e5.0 and nan1 all
// start well and must still be refused, as must an exponent without digits such as 1e+.
TEST(PlotFields, RejectsWhatIsNoNumber) {
  for (const char* text : {"", "   ", "abc", "1.2.3", "E5", ".", "1e", "1e+", "+", "-", "0x10",
                           "1e5x", "**a", "Infinit", "nan1", "1,5", "1 2", "1e5.0", "++1"}) {
    double v;
    EXPECT_FALSE(parse_field(text, v)) << '"' << text << '"';
  }
}

// ---- Records ---------------------------------------------------------------

TEST(PlotRecords, ReadTheSameInAnyPiecesWithCrLfOrLf) {
  std::string crlf = heading + temps + columns + row1 + row2;
  std::string lf, crcrlf;
  for (char c : crlf) {
    // Dropping every CR gives plain LF line ends. The next statement keeps each CR and puts
    // another before each LF, so the third text ends its lines in CR CR LF.
    if (c != '\r') lf += c;
    crcrlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  for (const std::string* text : {&crlf, &lf, &crcrlf}) {
    // 0 feeds the text whole; 1 puts CR and LF in separate calls and cuts every number; 7 makes
    // cuts that drift across the 20-column fields. The reader must therefore carry unfinished
    // records from one call to the next.
    for (std::size_t piece : {0, 1, 7}) {
      SCOPED_TRACE(piece);
      read_result r = read_text(*text, piece);
      ASSERT_TRUE(r.ok) << r.err.line << ": " << r.err.what;
      EXPECT_EQ(r.table.t_fast, 208.19991627367290);
      EXPECT_EQ(r.table.t_slow, 247.59282177562264);
      // Must be an ASSERT, since the lines below index row 1 and would read past the end of a
      // shorter table.
      ASSERT_EQ(r.table.rows.size(), 2u);
      EXPECT_EQ(r.table.rows[1].lambda, 0.1047128548e-7);
      EXPECT_EQ(r.table.rows[1].reflected, 0.4937456911e-84);
      EXPECT_EQ(r.table.rows[1].e_slow, 1e-99);
    }
  }
}

TEST(PlotRecords, AdjacentFieldsOfAsterisksKeepTheirColumns) {
  // The 40 asterisks are two full fields of 20 columns with no blank between them. Splitting at
  // blanks would find three fields here instead of four, so the row can be read only by column
  // position.
  std::string row = "    0.1023292992E-07" + std::string(40, '*') + "                 NaN\r\n";
  read_result r = read_text(heading + temps + columns + row);
  ASSERT_TRUE(r.ok) << r.err.what;
  ASSERT_EQ(r.table.rows.size(), 1u);
  EXPECT_EQ(r.table.rows[0].lambda, 0.1023292992e-7);
  EXPECT_TRUE(std::isnan(r.table.rows[0].reflected));
  EXPECT_TRUE(std::isnan(r.table.rows[0].e_fast));
  // The counters are indexed by field from 0, so 1 and 2 are the two starred fields. The last
  // field is a written NaN and must not be counted, though it reads as NaN too.
  EXPECT_EQ(r.table.asterisk_fields[1], 1u);
  EXPECT_EQ(r.table.asterisk_fields[2], 1u);
  EXPECT_EQ(r.table.asterisk_fields[3], 0u);
}

// Having no rows is no error once the three head lines are complete, so code that takes a table
// must cope with empty rows.
TEST(PlotRecords, AHeadAloneIsATableOfNoRows) {
  read_result r = read_text(heading + temps + columns);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.table.rows.empty());
}

// A text the reader must refuse, with the line number, counted from 1, and the exact message it
// must give.
struct bad_file {
  const char* name;
  std::string text;
  long line;
  std::string what;
};

class BadFiles : public ::testing::TestWithParam<bad_file> {};

TEST_P(BadFiles, NameTheLineAndTheFault) {
  const bad_file& c = GetParam();
  // The same line and message must come out whether the text arrives whole or byte by byte, so an
  // error may not depend on where a piece ends.
  for (std::size_t piece : {0, 1}) {
    read_result r = read_text(c.text, piece);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.err.line, c.line);
    EXPECT_EQ(r.err.what, c.what);
  }
}

const std::string head = heading + temps + columns;

INSTANTIATE_TEST_SUITE_P(
    PlotRecords, BadFiles,
    ::testing::Values(
        bad_file{"empty", "", 1,
                 "empty file: expected the heading \"Temperatura de equilibrio para rotador "
                 "rapido, lento:\""},
        bad_file{"no_heading", temps + columns + row1, 1,
                 "expected the heading \"Temperatura de equilibrio para rotador rapido, lento:\", "
                 "found \"208.19991627367290        247.59282177562264\""},
        bad_file{"heading_only", heading, 2,
                 "no temperature record: the file ends after the heading"},
        bad_file{"no_temperatures", heading + columns + row1, 2,
                 "no temperature record: found the column heading"},
        bad_file{"one_temperature", heading + "   208.19991627367290\r\n" + columns, 2,
                 "expected the two temperatures, found 1 field"},
        bad_file{"temperature_not_a_number", heading + "   208.2   2x7.5\r\n" + columns, 2,
                 "temperature 2 is not a number: \"2x7.5\""},
        bad_file{"no_column_heading", heading + temps + row1, 3,
                 "expected the column heading \"lambda en metros, reflejada, emitida rapido, "
                 "lento\", found \"0.1023292992E-07    0.2181412821E-86    0.1000000000E-98    "
                 "...\""},
        bad_file{"ends_after_temperatures", heading + temps, 3,
                 "no column heading: the file ends after the temperatures"},
        bad_file{"short_row", head + row1 + "    0.1047128548E-07    0.4937456911E-84\r\n", 5,
                 "expected 4 numbers, found 2 fields"},
        bad_file{"five_fields", head + "1e-8 1 2 3 4\n", 4, "expected 4 numbers, found 5 fields"},
        bad_file{"empty_row", head + row1 + "\r\n" + row2, 5, "expected 4 numbers, found 0 fields"},
        bad_file{"letter_in_field",
                 head + "    0.1023292992E-07    0.21814l2821E-86    0.1000000000E-98    "
                        "0.1000000000E-98\r\n",
                 4, "field 2 is not a number: \"0.21814l2821E-86\""},
        bad_file{"unprintable_shown_escaped", head + "1e-8 1 2 \x01\xff\n", 4,
                 "field 4 is not a number: \"\\x01\\xff\""},
        bad_file{"ends_inside_a_record", head + row1 + "    0.1047128548E-07    0.49", 5,
                 "the file ends inside this record (no line end)"},
        bad_file{"wavelengths_go_back", head + row2 + row1, 5,
                 "wavelengths must increase: 1.02329e-08 after 1.04713e-08"},
        bad_file{"record_too_long", head + std::string(70000, ' ') + "\n", 4,
                 "record longer than 65536 characters"},
        bad_file{"records_ended_by_cr_alone",
                 heading.substr(0, heading.size() - 1) + std::string(70000, '\r'), 1,
                 "record longer than 65536 characters (are the records ended by CR alone?)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What a table says -----------------------------------------------------

// The table a run writes, straight from the model (unrounded).
spectrum_table model_table(double albedo, double distance) {
  // The temperatures depend on albedo and distance alone, so they are computed once and passed to
  // every row.
  temperatures t = equilibrium_temperatures(albedo, distance);
  spectrum_table tab;
  tab.t_fast = t.t_fast;
  tab.t_slow = t.t_slow;
  // The model numbers its rows from 1 and includes row_count, while the vector counts from 0:
  // model row 1 is rows[0].
  for (int row = 1; row <= row_count; ++row) {
    spectrum_values v = spectrum_row(x_of_row(row), albedo, distance, t.t_fast, t.t_slow);
    tab.rows.push_back({v.lambda, v.reflected, v.e_fast, v.e_slow});
  }
  return tab;
}

// "10⁻⁸" and the like, as an axis label reads.
std::string power_text(int n) {
  // Each superscript digit takes more than one byte in UTF-8, so they are kept as strings and
  // picked by digit value: -12 gives the minus form of 10, then sup[1], then sup[2].
  static const char* const sup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string out = n < 0 ? "10⁻" : "10";
  for (char c : std::to_string(n < 0 ? -n : n)) out += sup[c - '0'];
  return out;
}

// Within one row of the grid (a hundredth of a decade) of the expected.
void expect_grid_step(double expected_um, double lambda_m) {
  // The wavelength is turned from metres into micrometres and compared as a ratio on the log
  // scale. Found 0.501 against expected 0.50 is about 0.0009 decades, well within the 0.01
  // allowed; the extra 1e-12 absorbs rounding when the two are exactly one step apart.
  EXPECT_LE(std::fabs(std::log10(lambda_m * 1e6 / expected_um)), 0.01 + 1e-12)
      << lambda_m * 1e6 << " um, expected " << expected_um;
}

TEST(PlotSummary, WorkedExamplePeaksCrossingsAndIntegrals) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary s = summarize(t);
  expect_grid_step(0.50, s.curves[curve_reflected].peak_lambda);
  expect_grid_step(13.9, s.curves[curve_fast].peak_lambda);
  expect_grid_step(11.7, s.curves[curve_slow].peak_lambda);
  // An ASSERT, because the wavelength is only worth checking once a crossing was found. Crossing 0
  // sets the fast rotator's curve against the reflected one, crossing 1 the slow rotator's.
  ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
  EXPECT_GT(s.crossings[0].lambda, 4e-6);
  EXPECT_LT(s.crossings[0].lambda, 6e-6);
  ASSERT_EQ(s.crossings[1].kind, crossing_kind::found);
  // The warmer slow rotator overtakes sunlight at a shorter wavelength.
  EXPECT_LT(s.crossings[1].lambda, s.crossings[0].lambda);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(s.integrals[k].kind, integral_kind::found);
    // The ratio is a check of the whole chain: summing the sampled curve must agree to one part in
    // a thousand.
    EXPECT_NEAR(s.integrals[k].ratio, 1.0, 1e-3);
  }
  // sigma from the model's constants, against the accepted value.
  EXPECT_NEAR(stefan_boltzmann(), 5.670374419e-8, 5.670374419e-8 * 1e-4);
}

TEST(PlotSummary, CrossingIsWhereTheEmittedCurveFirstRisesAbove) {
  spectrum_table t;
  t.t_fast = t.t_slow = 100;
  // Emitted below, then above from the third row, below again, above again.
  const double e[] = {1e-99, 1, 100, 1, 100};
  const double r[] = {10, 10, 10, 10, 10};
  // The wavelengths run from 1e-6 to 1e-2 m, a decade per row. The slow curve is 1e3 against a
  // reflected 10 in every row, so it never rises through the other, and its crossing is reported
  // as from the start, at the first wavelength.
  for (int i = 0; i < 5; ++i) t.rows.push_back({std::pow(10.0, i - 6), r[i], e[i], 1e3});
  spectrum_summary s = summarize(t);
  ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
  // log(e/r) goes from -1 to +1 decade between 1e-5 and 1e-4 m: halfway.
  EXPECT_NEAR(s.crossings[0].lambda, std::sqrt(1e-5 * 1e-4), 1e-12);
  EXPECT_EQ(s.crossings[1].kind, crossing_kind::from_start);
  EXPECT_EQ(s.crossings[1].lambda, 1e-6);
  // Above at the start, a dip, above again: the rise, and the start too.
  spectrum_table dip;
  dip.t_fast = dip.t_slow = 100;
  dip.rows = {{1e-6, 10, 100, 1e3}, {1e-5, 10, 1, 1e3}, {1e-4, 10, 100, 1e3}};
  spectrum_summary ds = summarize(dip);
  // Being above at the start does not hide the later rise from 1 to 100 between 1e-5 and 1e-4 m.
  // The crossing is that rise, and the flag and start_lambda keep the earlier stretch.
  ASSERT_EQ(ds.crossings[0].kind, crossing_kind::found);
  EXPECT_TRUE(ds.crossings[0].above_at_start);
  EXPECT_EQ(ds.crossings[0].start_lambda, 1e-6);
  EXPECT_NE(format_summary(dip, ds).find("antes ya por encima al comienzo, λ = 1 µm"),
            std::string::npos);
  // A value below the floor (here zero) counts as the floor.
  t.rows[0].e_fast = 0;
  // The crossing lies where the log ratio passes zero: 100 of the 110 decades from the first row,
  // so 0.909 of the way from 1e-6 to 1e-5 m, at an exponent of about -5.091. Without the floor the
  // zero would have a logarithm of minus infinity and leave nothing to interpolate.
  t.rows[1] = {1e-5, 1e-90, 1e-80, 1e3};
  s = summarize(t);
  ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
  // log(e/r) from -100 decades (floor against 10) to +10.
  EXPECT_NEAR(std::log10(s.crossings[0].lambda), -6 + 100.0 / 110.0, 1e-12);
}

// Every coordinate and length in the picture is a finite number.
void expect_finite_coordinates(const std::string& svg) {
  std::size_t n = 0;
  for (const char* name : {"x", "y", "cx", "cy", "r", "x1", "y1", "x2", "y2", "width", "height",
                           "points"}) {
    // The leading blank keeps x from matching inside cx, and the equals sign keeps it from
    // matching x1.
    std::string key = std::string(" ") + name + "=\"";
    for (std::size_t p = svg.find(key); p != std::string::npos; p = svg.find(key, p + 1)) {
      std::size_t start = p + key.size(), end = svg.find('"', start);
      std::string value = svg.substr(start, end - start);
      // Percentages are skipped because the percent sign would stop the number reading below and
      // fail the check for the end of the text.
      if (value.ends_with('%')) continue;
      // A list of points separates x and y by commas; turned into blanks, the stream can read it
      // as plain numbers.
      for (char& c : value)
        if (c == ',') c = ' ';
      std::istringstream nums(value);
      double v;
      while (nums >> v) {
        ++n;
        ASSERT_TRUE(std::isfinite(v)) << key << value;
      }
      // The stream stops at text such as nan without reading it as a number, so the isfinite check
      // would never see it. Requiring that the whole value was used up is what catches it.
      ASSERT_TRUE(nums.eof()) << key << value;
    }
  }
  // Guards against passing because nothing matched, for example after a change in how attributes
  // are written.
  EXPECT_GT(n, 100u);
}

// A model run at the edge of its inputs. The two emitted curves share one flag, since they appear
// or vanish together, and all missing curves of a case share one note.
struct edge_case {
  const char* name;
  double albedo, distance;
  bool reflected_drawn, emitted_drawn;
  std::string missing_note;  // why the missing curves are missing
};

class EdgeRuns : public ::testing::TestWithParam<edge_case> {};

TEST_P(EdgeRuns, SayPlainlyWhichCurvesAreMissing) {
  const edge_case& c = GetParam();
  spectrum_table t = model_table(c.albedo, c.distance);
  spectrum_summary s = summarize(t);
  EXPECT_EQ(s.curves[curve_reflected].drawn > 0, c.reflected_drawn);
  EXPECT_EQ(s.curves[curve_fast].drawn > 0, c.emitted_drawn);
  EXPECT_EQ(s.curves[curve_slow].drawn > 0, c.emitted_drawn);
  std::string text = format_summary(t, s);
  std::string svg = render_svg(t, s, text);
  // The emitted flag stands for two curves: albedo_one misses two, albedo_zero one, distance_zero
  // all three.
  std::size_t missing = (c.reflected_drawn ? 0 : 1) + (c.emitted_drawn ? 0 : 2);
  std::size_t in_summary = 0, in_legend = 0;
  for (std::size_t p = 0; (p = text.find("sin curva: " + c.missing_note, p)) != std::string::npos; ++p)
    ++in_summary;
  // The picture carries the summary text as well, so the note is matched only where it fills an
  // element by itself. In the summary it follows "sin curva: " and is not counted a second time.
  for (std::size_t p = 0; (p = svg.find(">" + c.missing_note + "<", p)) != std::string::npos; ++p)
    ++in_legend;
  EXPECT_EQ(in_summary, missing) << text;
  EXPECT_EQ(in_legend, missing);
  // Only finite coordinates, and no line for a missing curve.
  expect_finite_coordinates(svg);
  std::size_t polylines = 0;
  for (std::size_t p = 0; (p = svg.find("<polyline", p)) != std::string::npos; ++p) ++polylines;
  // Exactly one polyline for each curve drawn, so a curve without gaps must come out in one piece
  // and nothing else in the picture may use that element.
  EXPECT_EQ(polylines, 3 - missing);
  EXPECT_EQ(svg.find("Sin datos representables") != std::string::npos, missing == 3);
}

INSTANTIATE_TEST_SUITE_P(
    PlotSummary, EdgeRuns,
    ::testing::Values(
        edge_case{"albedo_one", 1.0, 1.5, true, false,
                  "todos sus valores en el piso (1e-99 o menos)"},
        edge_case{"albedo_above_one", 1.5, 1.5, true, false, "todos sus valores son NaN"},
        edge_case{"distance_zero", 0.3, 0.0, false, false, "todos sus valores son infinitos"},
        edge_case{"albedo_zero", 0.0, 1.5, false, true,
                  "todos sus valores en el piso (1e-99 o menos)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlotPicture, VerticalRangeFollowsTheDataNeverTheFloor) {
  spectrum_table t = model_table(0.3, 1.5);
  std::string svg = render_svg(t, summarize(t), "");
  // The highest flux is 2.4e8: the axis runs from 10^10 (room for the
  // peak's label) down twenty decades, labelled every second one.
  auto y_label = [](const std::string& svg, const char* power) {
    // Axis labels on the left are anchored at their end, which sets them apart from the wavelength
    // powers. The closing bracket in the key keeps 10¹ from matching 10¹⁰.
    return svg.find(std::string("text-anchor=\"end\">") + power + "<") != std::string::npos;
  };
  EXPECT_TRUE(y_label(svg, "10¹⁰"));
  EXPECT_FALSE(y_label(svg, "10¹²"));
  EXPECT_TRUE(y_label(svg, "10⁻¹⁰"));
  EXPECT_FALSE(y_label(svg, "10⁻¹²"));
  // Tiny values still above the floor: the range stops short of it.
  spectrum_table low;
  // The highest value is 1e-95, so the labels start at 10⁻⁹⁴. Twenty decades down from there would
  // pass the floor, so the axis has to end at 10⁻⁹⁸.
  for (int i = 0; i < 10; ++i) low.rows.push_back({1e-6 * (i + 1), 1e-95, 2e-99, 1e-99});
  std::string s2 = render_svg(low, summarize(low), "");
  EXPECT_TRUE(y_label(s2, "10⁻⁹⁸"));
  EXPECT_TRUE(y_label(s2, "10⁻⁹⁴"));
  EXPECT_FALSE(y_label(s2, "10⁻⁹⁹"));
  // A curve whose peak lies more than twenty decades lower stretches the
  // range so that its peak shows.
  spectrum_table deep = model_table(0.9999999999999999, 1.5);
  spectrum_summary ds = summarize(deep);
  std::string s3 = render_svg(deep, ds, "");
  int lowest = 0;
  // Walks downwards, so the last label found is the lowest. At or below the whole decade under the
  // fast curve's peak, it shows that the peak lies above the bottom of the labelled range.
  for (int d = 0; d >= -98; --d)
    if (y_label(s3, power_text(d).c_str())) lowest = d;
  EXPECT_LE(lowest, std::floor(std::log10(ds.curves[curve_fast].peak_flux)));
}

TEST(PlotPicture, LabelsAndLegendAreText) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary s = summarize(t);
  // The summary is passed with characters that have a meaning in markup, to check that they are
  // escaped on the way into the picture.
  std::string svg = render_svg(t, s, "resumen <&>");
  // The brackets around each label require it to be the full content of an element, so a longer
  // text that merely contains it does not count.
  for (const char* label :
       {">longitud de onda λ (m)<", ">longitud de onda λ (µm)<", ">flujo espectral (W m⁻² m⁻¹)<",
        ">reflejada<", ">emitida, rotador rápido (T = 208.2 K)<",
        ">emitida, rotador lento (T = 247.6 K)<", ">pico 0.501 µm<", ">pico 13.8 µm<",
        ">pico 11.7 µm<", ">10⁻⁸<", ">10²<", ">10⁻²<", ">10⁸<", "resumen &lt;&amp;&gt;"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  EXPECT_NE(svg.find(">cruce 5.68 µm<"), std::string::npos);
}

// ---- Geometry of the marks ----------------------------------------------------

// The attribute `name` of an element's text, as a number.
double attr(const std::string& element, const char* name) {
  std::string key = std::string(" ") + name + "=\"";
  std::size_t p = element.find(key);
  // An absent attribute gives NaN, which fails every range comparison made with it later, so a
  // missing coordinate shows up as a failed check.
  if (p == std::string::npos) return std::nan("");
  // stod stops at the closing quote, so the rest of the element does not have to be cut off.
  return std::stod(element.substr(p + key.size()));
}

// A rectangle in picture units, where y grows downwards: y0 is the top edge and y1 the bottom.
// overlap and gap rely on x0 <= x1 and y0 <= y1.
struct text_box {
  double x0, y0, x1, y1;
  std::string label;
};

// The labels of the peak and crossing marks, as boxes of 0.6 em a
// character, and the mark points.
struct leader {
  // A line tying a label to its mark: the first end sits on the mark, the second at the label. The
  // check in expect_readable_marks depends on this direction.
  double x1, y1, x2, y2;
};

// Collects labels, marks and leaders in the order they are drawn. Callers pair labels[i] with
// points[i], so the picture must write both in the same order. Returns nothing because ASSERT can
// be used only in a void function.
void marks_of(const std::string& svg, std::vector<text_box>& labels,
              std::vector<std::pair<double, double>>& points, std::vector<leader>& leaders) {
  // The group ends at the first closing tag, so it must not contain groups of its own.
  std::size_t start = svg.find("<g id=\"marcas\">"), end = svg.find("</g>", start);
  ASSERT_NE(start, std::string::npos);
  std::string g = svg.substr(start, end - start);
  // The search starts at 1 to pass over the group's own tag. Closing tags are visited too but
  // match none of the branches.
  for (std::size_t p = g.find('<', 1); p != std::string::npos; p = g.find('<', p + 1)) {
    std::size_t close = g.find('>', p);
    std::string el = g.substr(p, close - p);
    if (el.starts_with("<text")) {
      std::size_t stop = g.find("</text>", close);
      std::string label = g.substr(close + 1, stop - close - 1);
      std::size_t chars = 0;
      // Counts characters, not bytes, by skipping the continuation bytes of UTF-8, so µ counts
      // once. "pico 0.501 µm" has 13 characters and gets a width of 0.6 * 11 * 13 = 85.8.
      for (char c : label) chars += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
      double w = 0.6 * 11 * static_cast<double>(chars), x = attr(el, "x"), y = attr(el, "y");
      // x is the right end, the middle or the left end of the text, depending on its anchor; the
      // box needs the left end in each case.
      double x0 = el.find("\"end\"") != std::string::npos      ? x - w
                  : el.find("\"middle\"") != std::string::npos ? x - w / 2
                                                               : x;
      // y is the baseline: the box reaches 8.8 above it, which is 0.8 of the letter size of 11,
      // and 3 below for descenders.
      labels.push_back({x0, y - 8.8, x0 + w, y + 3, label});
    } else if (el.starts_with("<circle")) {
      points.push_back({attr(el, "cx"), attr(el, "cy")});
    } else if (el.starts_with("<rect")) {
      // A square is placed by its corner; adding 3 gives the centre of one with sides of 6,
      // comparable with a circle's centre.
      points.push_back({attr(el, "x") + 3, attr(el, "y") + 3});
    } else if (el.starts_with("<line") && el.find("stroke-width=\"0.8\"") != std::string::npos) {
      leaders.push_back({attr(el, "x1"), attr(el, "y1"), attr(el, "x2"), attr(el, "y2")});
    }
  }
}

// The legend's frame.
text_box legend_of(const std::string& svg) {
  std::size_t g = svg.find("<g id=\"leyenda\"");
  std::size_t r = svg.find("<rect", g), close = svg.find('>', r);
  std::string el = svg.substr(r, close - r);
  double x = attr(el, "x"), y = attr(el, "y");
  return {x, y, x + attr(el, "width"), y + attr(el, "height"), "leyenda"};
}

bool overlap(const text_box& a, double x0, double y0, double x1, double y1) {
  // Strict comparisons, so boxes that only share an edge do not overlap.
  return a.x0 < x1 && x0 < a.x1 && a.y0 < y1 && y0 < a.y1;
}

double gap(const text_box& b, double x, double y) {
  // The distance from a point to the nearest part of the box, 0 when it is inside. For a box from
  // (10, 0) to (20, 10) and the point (23, 14) the offsets are 3 and 4, so the gap is 5.
  return std::hypot(std::max({b.x0 - x, 0.0, x - b.x1}), std::max({b.y0 - y, 0.0, y - b.y1}));
}

// Marks inside the plot area; labels inside it, apart, off the legend and
// the marks, each nearest its own mark or tied to it by a leader.
void expect_readable_marks(const std::string& svg, std::size_t expected_marks) {
  std::vector<text_box> labels;
  std::vector<std::pair<double, double>> points;
  std::vector<leader> leaders;
  // A failed ASSERT inside marks_of only leaves marks_of; this wrapper makes the caller stop as
  // well instead of judging half-filled lists.
  ASSERT_NO_FATAL_FAILURE(marks_of(svg, labels, points, leaders));
  EXPECT_EQ(points.size(), expected_marks);
  // Fatal, because the loops below use one index for both lists.
  ASSERT_EQ(labels.size(), points.size());
  text_box legend = legend_of(svg);
  for (auto [x, y] : points) {
    // The plot area runs from 88 to 936 across and from 84 to 536 down. A mark exactly on the
    // bottom edge counts as outside, which is why that one comparison is strict.
    EXPECT_TRUE(x >= 88 && x <= 936 && y >= 84 && y < 536) << x << "," << y;
    EXPECT_FALSE(overlap(legend, x - 3.5, y - 3.5, x + 3.5, y + 3.5)) << "mark under the legend";
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const text_box& a = labels[i];
    EXPECT_TRUE(a.x0 >= 88 && a.x1 <= 936 && a.y0 >= 84 && a.y1 <= 536) << a.label;
    EXPECT_FALSE(overlap(legend, a.x0, a.y0, a.x1, a.y1)) << a.label << " under the legend";
    for (std::size_t j = 0; j < labels.size(); ++j) {
      if (j == i) continue;
      // Each pair of labels is compared once. The check of a label against another's mark below is
      // not symmetric and so runs for both orders; a label's own mark is left out.
      if (j > i) {
        const text_box& b = labels[j];
        EXPECT_FALSE(overlap(a, b.x0, b.y0, b.x1, b.y1)) << a.label << " over " << b.label;
      }
      auto [x, y] = points[j];
      EXPECT_FALSE(overlap(a, x - 3, y - 3, x + 3, y + 3)) << a.label << " over a mark";
    }
    double own = gap(a, points[i].first, points[i].second);
    bool nearest = true;
    // A tie counts against the label: a reader could not tell which of two equally near marks it
    // belongs to.
    for (std::size_t j = 0; j < points.size(); ++j)
      if (j != i && gap(a, points[j].first, points[j].second) <= own) nearest = false;
    bool tied = std::any_of(leaders.begin(), leaders.end(), [&](const leader& l) {
      // The ends on the mark can be compared exactly because both coordinates are read from the
      // picture's own text. The other end may miss the label's box by up to 0.2, for rounded
      // coordinates.
      return l.x1 == points[i].first && l.y1 == points[i].second && gap(a, l.x2, l.y2) < 0.2;
    });
    // A label within 12 units of its own mark and closer to it than to the others needs no leader;
    // otherwise one has to tie them.
    EXPECT_TRUE((nearest && own <= 12) || tied) << a.label << " away from its mark";
  }
}

struct geometry_case {
  const char* name;
  double albedo, distance;
  std::size_t marks;  // peaks and crossings inside the plot
};

class MarkGeometry : public ::testing::TestWithParam<geometry_case> {};

TEST_P(MarkGeometry, MarksInsideThePlotAndLabelsReadable) {
  spectrum_table t = model_table(GetParam().albedo, GetParam().distance);
  expect_readable_marks(render_svg(t, summarize(t), ""), GetParam().marks);
}

// A sparse table whose long segments and peaks fill every corner but one.
TEST(PlotPicture, LegendCoversNoMarkOnASparseTable) {
  spectrum_table t;
  t.t_fast = t.t_slow = 100;
  const double l[] = {1e-7, 1e-6, std::pow(10.0, -4.5), std::pow(10.0, -3.5), 1e-3,
                      std::pow(10.0, -2.5), 1e-2};
  const double r[] = {1e5, 1e10, 1e5, 1e-8, 1e-8, 1e-8, 1e-8};
  const double f[] = {1e-8, 1e-8, 1, 1e9, 1e9, 1e9, 1e9};
  // The slow curve consists of single values at 1e-6 and 1e-3 m with floor values around them, so
  // it has equal peaks without any segment to draw between them.
  const double w[] = {1e-99, 1e-7, 1e-99, 1e-99, 1e-7, 1e-99, 1e-99};
  for (int i = 0; i < 7; ++i) t.rows.push_back({l[i], r[i], f[i], w[i]});
  spectrum_summary s = summarize(t);
  std::string svg = render_svg(t, s, "");
  std::vector<text_box> labels;
  std::vector<std::pair<double, double>> points;
  std::vector<leader> leaders;
  marks_of(svg, labels, points, leaders);
  // The expected number is taken from the picture itself, so this call tests only the placement;
  // the check after it makes sure there are enough marks for that to mean something.
  expect_readable_marks(svg, points.size());
  EXPECT_GE(points.size(), 3u);
}

TEST(PlotPicture, APeakOnThePictureFloorIsOutsideAndUnmarked) {
  spectrum_table t = model_table(0.3, 1.5);
  // 1e-98 is above the floor of 1e-99, so the values are real data, but they do not rise above the
  // lowest level the picture shows.
  for (table_row& r : t.rows) r.e_slow = 1e-98;
  spectrum_summary s = summarize(t);
  EXPECT_TRUE(below_picture(s.curves[curve_slow]));
  std::string svg = render_svg(t, s, "");
  EXPECT_NE(svg.find("emitida, rotador lento (T = 247.6 K): fuera del gráfico<"), std::string::npos);
  EXPECT_EQ(svg.find(">pico 1e+08 µm<"), std::string::npos);
  // Looks for a peak label in this colour at any wavelength, where the line above rules out just
  // one text.
  EXPECT_EQ(svg.find("fill=\"#1f4e9c\">pico"), std::string::npos);
}

// Dense tables with values left out every third row: a gap narrower than a
// pixel does not scatter the curve into dots.
TEST(PlotPicture, DenseTablesWithHolesStaySmall) {
  spectrum_table t;
  t.t_fast = t.t_slow = 100;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int n = 100000;
  for (int i = 1; i <= n; ++i) {
    double l = std::pow(10.0, -8 + 10.0 * i / n);
    // A tent with its top at 1e-5 m, falling two decades per decade of wavelength, with a
    // repeatable jitter of 0 to 3.6 decades so that neighbouring points cannot simply be merged.
    // The product i * 7919 stays below 8e8 and fits an int; n cannot grow far past 270000 without
    // overflowing it.
    double v = std::pow(10.0, 8 - 2.0 * std::fabs(std::log10(l) + 5) + ((i * 7919) % 13) * 0.3);
    // The fast curve loses every third value and the slow one every second, which leaves runs of
    // two rows and of one. Broken at every hole, they would give over 80000 pieces.
    t.rows.push_back({l, v, i % 3 == 0 ? nan : v / 10, i % 2 == 0 ? nan : v / 100});
  }
  std::string svg = render_svg(t, summarize(t), "");
  EXPECT_LT(svg.size(), 400000u);
  std::size_t lines = 0;
  for (std::size_t p = 0; (p = svg.find("<polyline", p)) != std::string::npos; ++p) ++lines;
  // Allows two lines per curve plus one per 2000 rows of each: 6 + 150 = 156 for the 100000 rows
  // here.
  EXPECT_LE(lines, 3 * 2u + 3 * n / 2000);
}

// Five marks are the three peaks and both crossings; a lower number means that some of them must
// be left unmarked. The cases vary brightness and distance to push the marks together, apart and
// against the edges.
INSTANTIATE_TEST_SUITE_P(
    PlotPicture, MarkGeometry,
    ::testing::Values(geometry_case{"worked_example", 0.3, 1.5, 5},
                      geometry_case{"close_to_the_sun", 0.1, 0.39, 5},
                      geometry_case{"very_close", 0.3, 0.1, 5},
                      geometry_case{"closest", 0.3, 0.01, 5},
                      geometry_case{"far_out", 0.3, 40, 5},
                      // Emitted curves far below the reflected one: their
                      // crossings lie below the plot, but the peaks show.
                      geometry_case{"albedo_nearly_one", 0.99999999999999, 1.5, 5},
                      geometry_case{"bright_and_near", 0.7, 0.01, 5},
                      geometry_case{"bright_and_far", 0.999999, 40, 5},
                      geometry_case{"nearly_white_at_jupiter", 0.999999999999999, 5.2, 5},
                      geometry_case{"albedo_one_but_for_the_last_bit", 0.9999999999999999, 1.5, 3},
                      geometry_case{"distance_tiny", 0.3, 1e-30, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlotPicture, CurvesBelowThePictureFloorAreSaidToBeOutside) {
  spectrum_table t;
  // The values lie between the floor of 1e-99 and the picture's limit of 1e-98: they are not
  // missing, so the notes about missing curves would be wrong, yet nothing can be drawn.
  for (int i = 0; i < 10; ++i) t.rows.push_back({1e-6 * (i + 1), 1.1e-99, 1.2e-99, 1.3e-99});
  spectrum_summary s = summarize(t);
  std::string text = format_summary(t, s);
  std::string svg = render_svg(t, s, "");
  std::size_t n = 0;
  for (std::size_t p = 0; (p = svg.find(": fuera del gráfico<", p)) != std::string::npos; ++p) ++n;
  EXPECT_EQ(n, 3u);
  EXPECT_NE(svg.find("Sin datos representables"), std::string::npos);
  n = 0;
  for (std::size_t p = 0; (p = text.find("(por debajo de 1e-98: fuera del gráfico)", p)) != std::string::npos; ++p)
    ++n;
  EXPECT_EQ(n, 3u) << text;
}

// A value left out in the middle of the reflected curve breaks it in two.
TEST(PlotPicture, ValuesLeftOutBreakTheCurve) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Within this test the name hides the gap function above.
  struct gap {
    const char* name;
    double lambda, reflected;
  } gaps[] = {{"nan", 5e-7, nan},         {"infinity", 5e-7, inf},  {"floor", 5e-7, 1e-99},
              {"below_floor", 5e-7, -1.0}, {"no_wavelength", nan, 1e3}};
  for (const gap& g : gaps) {
    SCOPED_TRACE(g.name);
    spectrum_table t = model_table(0.3, 1.5);
    // Replaces one row near the reflected peak, well inside the drawn curve, so that a piece is
    // left on both sides. The emitted values stay as they were.
    t.rows[170] = {g.lambda, g.reflected, t.rows[170].e_fast, t.rows[170].e_slow};
    std::string svg = render_svg(t, summarize(t), "");
    // Searches the group of the reflected curve alone; the other curves draw polylines too and
    // would spoil the count.
    std::size_t start = svg.find("<g id=\"curva-0\""), end = svg.find("</g>", start);
    std::string g0 = svg.substr(start, end - start);
    std::size_t lines = 0;
    for (std::size_t p = 0; (p = g0.find("<polyline", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 2u);
  }
}

TEST(PlotSummary, CrossingFoundAcrossRowsLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct gap {
    const char* name;
    table_row middle;
  } gaps[] = {{"reflected_nan", {2e-6, nan, 1e4, 1e4}},
              {"reflected_at_floor", {2e-6, 1e-99, 1e4, 1e4}},
              {"emitted_infinite", {2e-6, 1e4, inf, inf}},
              {"no_wavelength", {nan, 1e4, 1e4, 1e4}}};
  for (const gap& g : gaps) {
    SCOPED_TRACE(g.name);
    spectrum_table t;
    t.t_fast = t.t_slow = 100;
    // The emitted curves are two decades below the reflected one in the first row and one decade
    // above it in the third, so the rise must be found across the middle row, whatever that row
    // lacks.
    t.rows = {{1e-6, 1e5, 1e3, 1e3}, g.middle, {3e-6, 1e4, 1e5, 1e5}, {4e-6, 1e3, 1e6, 1e6}};
    spectrum_summary s = summarize(t);
    ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
    // With the reflected value at the floor and 1e4 emitted, the middle row already lies past the
    // crossing, so the upper bound tightens from 3e-6 to 2e-6 m.
    bool reflected_floor = std::string(g.name) == "reflected_at_floor";
    // Between the known rows around the gap; a reflected value at the
    // floor is known to be below the emitted one already.
    EXPECT_GT(s.crossings[0].lambda, 1e-6);
    EXPECT_LT(s.crossings[0].lambda, reflected_floor ? 2e-6 : 3e-6);
  }
}

TEST(PlotSummary, PeaksThatMayLieElsewhereAreSaidSo) {
  spectrum_table t;
  t.t_fast = t.t_slow = 100;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Reflected rises to the last row; fast peaks beside a NaN; slow peaks
  // in the middle with finite neighbours.
  t.rows = {{1e-6, 1, 1, 1}, {2e-6, 2, nan, 5}, {3e-6, 3, 9, 4}, {4e-6, 4, 2, 2}};
  // Both flags mean that the true maximum may lie where the table has no value: past its last row,
  // or in the gap beside the highest value found. They are set independently for each curve, which
  // is why each curve is checked for both.
  spectrum_summary s = summarize(t);
  EXPECT_TRUE(s.curves[curve_reflected].peak_at_edge);
  EXPECT_FALSE(s.curves[curve_reflected].peak_by_gap);
  EXPECT_FALSE(s.curves[curve_fast].peak_at_edge);
  EXPECT_TRUE(s.curves[curve_fast].peak_by_gap);
  EXPECT_FALSE(s.curves[curve_slow].peak_at_edge);
  EXPECT_FALSE(s.curves[curve_slow].peak_by_gap);
  std::string text = format_summary(t, s);
  EXPECT_NE(text.find("en un extremo de la tabla"), std::string::npos);
  EXPECT_NE(text.find("junto a valores omitidos"), std::string::npos);
}

TEST(PlotSummary, IntegralCountsValuesAtOrBelowTheFloorAsNothing) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary a = summarize(t);
  // Swaps tiny values for a clearly negative one. Added up as they stand they would pull the
  // integral down, so an unchanged flux shows that they are left out.
  for (table_row& r : t.rows)
    if (r.e_fast <= 1e-99) r.e_fast = -5.0;
  spectrum_summary b = summarize(t);
  ASSERT_EQ(b.integrals[0].kind, integral_kind::found);
  // The tolerance is relative to the flux, so it allows for rounding and nothing more.
  EXPECT_NEAR(b.integrals[0].flux, a.integrals[0].flux, a.integrals[0].flux * 1e-12);
}

TEST(PlotSummary, NumbersReadAsAReaderWants) {
  // Temperatures are given four significant digits and switch to an exponent when large; zero
  // keeps one decimal, and values that are not finite are spelled out.
  struct {
    double t;
    const char* text;
  } temps[] = {{208.19991627367290, "208.2"}, {0.0, "0.0"},           {0.02336, "0.02336"},
               {2.55e17, "2.55e+17"},         {-0.5, "-0.5"},          {inf, "+Infinity"},
               {-inf, "-Infinity"},           {std::nan(""), "NaN"}};
  for (const auto& c : temps) EXPECT_EQ(temperature_text(c.t), c.text) << c.t;
  EXPECT_EQ(micrometres(5.0118723362727e-7, 4), "0.5012");
  // 1.7e308 m is 1.7e314 µm, more than a double can hold, so multiplying by 1e6 would print an
  // infinity. The text has to be right all the same, and the next line checks that it is still cut
  // to four digits there.
  EXPECT_EQ(micrometres(1.7e308, 4), "1.7e+314");
  EXPECT_EQ(micrometres(1.2345e308, 4), "1.234e+314");
}

}  // namespace
