// The plot companion: reading data files, what the summary finds in them,
// and the picture's structure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

#include "analysis.h"
#include "summary.h"
#include "svg.h"
#include "table.h"
#include "thermal.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

const std::string heading = " Temperatura de equilibrio para rotador rapido, lento:\r\n";
const std::string temps = "   208.19991627367290        247.59282177562264     \r\n";
const std::string columns = " lambda en metros, reflejada, emitida rapido, lento\r\n";
const std::string row1 = "    0.1023292992E-07    0.2181412821E-86    0.1000000000E-98    0.1000000000E-98\r\n";
const std::string row2 = "    0.1047128548E-07    0.4937456911E-84    0.1000000000E-98    0.1000000000E-98\r\n";

struct read_result {
  bool ok;
  table_error err;
  spectrum_table table;
};

// Feeds text in pieces of `piece` bytes (0: whole).
read_result read_text(const std::string& text, std::size_t piece = 0) {
  table_reader r;
  read_result out{true, {}, {}};
  std::size_t step = piece == 0 ? text.size() : piece;
  for (std::size_t i = 0; i < text.size() && out.ok; i += step)
    out.ok = feed_table(r, std::string_view(text).substr(i, step), out.err);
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

class FieldReads : public ::testing::TestWithParam<field_case> {};

TEST_P(FieldReads, AsTheNumberItWrites) {
  double v = 0;
  ASSERT_TRUE(parse_field(GetParam().text, v)) << GetParam().text;
  EXPECT_EQ(v, GetParam().value) << GetParam().text;
  EXPECT_EQ(std::signbit(v), std::signbit(GetParam().value));
}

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
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  for (const std::string* text : {&crlf, &lf}) {
    for (std::size_t piece : {0, 1, 7}) {
      SCOPED_TRACE(piece);
      read_result r = read_text(*text, piece);
      ASSERT_TRUE(r.ok) << r.err.line << ": " << r.err.what;
      EXPECT_EQ(r.table.t_fast, 208.19991627367290);
      EXPECT_EQ(r.table.t_slow, 247.59282177562264);
      ASSERT_EQ(r.table.rows.size(), 2u);
      EXPECT_EQ(r.table.rows[1].lambda, 0.1047128548e-7);
      EXPECT_EQ(r.table.rows[1].reflected, 0.4937456911e-84);
      EXPECT_EQ(r.table.rows[1].e_slow, 1e-99);
    }
  }
}

TEST(PlotRecords, AdjacentFieldsOfAsterisksKeepTheirColumns) {
  std::string row = "    0.1023292992E-07" + std::string(40, '*') + "                 NaN\r\n";
  read_result r = read_text(heading + temps + columns + row);
  ASSERT_TRUE(r.ok) << r.err.what;
  ASSERT_EQ(r.table.rows.size(), 1u);
  EXPECT_EQ(r.table.rows[0].lambda, 0.1023292992e-7);
  EXPECT_TRUE(std::isnan(r.table.rows[0].reflected));
  EXPECT_TRUE(std::isnan(r.table.rows[0].e_fast));
  EXPECT_EQ(r.table.asterisk_fields[1], 1u);
  EXPECT_EQ(r.table.asterisk_fields[2], 1u);
  EXPECT_EQ(r.table.asterisk_fields[3], 0u);
}

TEST(PlotRecords, AHeadAloneIsATableOfNoRows) {
  read_result r = read_text(heading + temps + columns);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.table.rows.empty());
}

struct bad_file {
  const char* name;
  std::string text;
  long line;
  std::string what;
};

class BadFiles : public ::testing::TestWithParam<bad_file> {};

TEST_P(BadFiles, NameTheLineAndTheFault) {
  const bad_file& c = GetParam();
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
                 "expected the heading \"Temperatura de equilibrio para rotador rapido, lento:\""},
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
                 "lento\""},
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
                 "record longer than 65536 characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What a table says -----------------------------------------------------

double x_of_row(int row) {
  double x = 0.0;
  for (int i = 0; i < row; ++i) x = x + log_step;
  return x;
}

// The table a run writes, straight from the model (unrounded).
spectrum_table model_table(double albedo, double distance) {
  temperatures t = equilibrium_temperatures(albedo, distance);
  spectrum_table tab;
  tab.t_fast = t.t_fast;
  tab.t_slow = t.t_slow;
  for (int row = 1; row <= row_count; ++row) {
    spectrum_values v = spectrum_row(x_of_row(row), albedo, distance, t.t_fast, t.t_slow);
    tab.rows.push_back({v.lambda, v.reflected, v.e_fast, v.e_slow});
  }
  return tab;
}

// Within one row of the grid (a hundredth of a decade) of the expected.
void expect_grid_step(double expected_um, double lambda_m) {
  EXPECT_LE(std::fabs(std::log10(lambda_m * 1e6 / expected_um)), 0.01 + 1e-12)
      << lambda_m * 1e6 << " um, expected " << expected_um;
}

TEST(PlotSummary, WorkedExamplePeaksCrossingsAndIntegrals) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary s = summarize(t);
  expect_grid_step(0.50, s.curves[curve_reflected].peak_lambda);
  expect_grid_step(13.9, s.curves[curve_fast].peak_lambda);
  expect_grid_step(11.7, s.curves[curve_slow].peak_lambda);
  ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
  EXPECT_GT(s.crossings[0].lambda, 4e-6);
  EXPECT_LT(s.crossings[0].lambda, 6e-6);
  ASSERT_EQ(s.crossings[1].kind, crossing_kind::found);
  // The warmer slow rotator overtakes sunlight at a shorter wavelength.
  EXPECT_LT(s.crossings[1].lambda, s.crossings[0].lambda);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(s.integrals[k].kind, integral_kind::found);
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
  for (int i = 0; i < 5; ++i) t.rows.push_back({std::pow(10.0, i - 6), r[i], e[i], 1e3});
  spectrum_summary s = summarize(t);
  ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
  // log(e/r) goes from -1 to +1 decade between 1e-5 and 1e-4 m: halfway.
  EXPECT_NEAR(s.crossings[0].lambda, std::sqrt(1e-5 * 1e-4), 1e-12);
  EXPECT_EQ(s.crossings[1].kind, crossing_kind::from_start);
  EXPECT_EQ(s.crossings[1].lambda, 1e-6);
  // A value below the floor (here zero) counts as the floor.
  t.rows[0].e_fast = 0;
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
    std::string key = std::string(" ") + name + "=\"";
    for (std::size_t p = svg.find(key); p != std::string::npos; p = svg.find(key, p + 1)) {
      std::size_t start = p + key.size(), end = svg.find('"', start);
      std::string value = svg.substr(start, end - start);
      if (value.ends_with('%')) continue;
      for (char& c : value)
        if (c == ',') c = ' ';
      std::istringstream nums(value);
      double v;
      while (nums >> v) {
        ++n;
        ASSERT_TRUE(std::isfinite(v)) << key << value;
      }
      ASSERT_TRUE(nums.eof()) << key << value;
    }
  }
  EXPECT_GT(n, 100u);
}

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
  std::size_t missing = (c.reflected_drawn ? 0 : 1) + (c.emitted_drawn ? 0 : 2);
  std::size_t in_summary = 0, in_legend = 0;
  for (std::size_t p = 0; (p = text.find("sin curva: " + c.missing_note, p)) != std::string::npos; ++p)
    ++in_summary;
  for (std::size_t p = 0; (p = svg.find(">" + c.missing_note + "<", p)) != std::string::npos; ++p)
    ++in_legend;
  EXPECT_EQ(in_summary, missing) << text;
  EXPECT_EQ(in_legend, missing);
  // Only finite coordinates, and no line for a missing curve.
  expect_finite_coordinates(svg);
  std::size_t polylines = 0;
  for (std::size_t p = 0; (p = svg.find("<polyline", p)) != std::string::npos; ++p) ++polylines;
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
  // The highest flux is 2.4e8: the axis runs from 10^9 down twenty decades,
  // labelled every second one.
  auto y_label = [](const std::string& svg, const char* power) {
    return svg.find(std::string("text-anchor=\"end\">") + power + "<") != std::string::npos;
  };
  EXPECT_TRUE(y_label(svg, "10⁸"));
  EXPECT_FALSE(y_label(svg, "10¹⁰"));
  EXPECT_TRUE(y_label(svg, "10⁻¹⁰"));
  EXPECT_FALSE(y_label(svg, "10⁻¹²"));
  // Tiny values still above the floor: the range stops short of it.
  spectrum_table low;
  for (int i = 0; i < 10; ++i) low.rows.push_back({1e-6 * (i + 1), 1e-95, 2e-99, 1e-99});
  std::string s2 = render_svg(low, summarize(low), "");
  EXPECT_TRUE(y_label(s2, "10⁻⁹⁸"));
  EXPECT_TRUE(y_label(s2, "10⁻⁹⁴"));
  EXPECT_FALSE(y_label(s2, "10⁻¹⁰⁰"));
}

TEST(PlotPicture, LabelsAndLegendAreText) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary s = summarize(t);
  std::string svg = render_svg(t, s, "resumen <&>");
  for (const char* label :
       {">longitud de onda λ (m)<", ">longitud de onda λ (µm)<", ">flujo espectral (W m⁻² m⁻¹)<",
        ">reflejada<", ">emitida, rotador rápido (T = 208.2 K)<",
        ">emitida, rotador lento (T = 247.6 K)<", ">pico 0.501 µm<", ">pico 13.8 µm<",
        ">pico 11.7 µm<", ">10⁻⁸<", ">10²<", ">10⁻²<", ">10⁸<", "resumen &lt;&amp;&gt;"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  EXPECT_NE(svg.find(">cruce 5.68 µm<"), std::string::npos);
}

}  // namespace
