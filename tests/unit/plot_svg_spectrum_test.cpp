// The spectrum picture: its vertical range, its text, the legend clear of
// the marks, curves below the picture's floor, and how curves break where
// values are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "labels.h"
#include "plot_tables.h"
#include "summary.h"
#include "svg.h"
#include "svg_axes.h"
#include "svg_reading.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(PlotPicture, VerticalRangeFollowsTheDataNeverTheFloor) {
  struct range_case {
    const char* name;
    spectrum_table table;
  };
  // Tiny values still above the floor, and a curve whose peak lies more
  // than twenty decades under the highest.
  spectrum_table low;
  for (int i = 0; i < 10; ++i) low.rows.push_back({1e-6 * (i + 1), 1e-95, 2e-99, 1e-99});
  const range_case cases[] = {{"worked_example", model_table(0.3, 1.5)},
                              {"tiny_values", low},
                              {"deep_peak", model_table(0.9999999999999999, 1.5)}};
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.name);
    spectrum_summary s = summarize(c.table);
    auto [top_edge, bottom_edge] = flux_range(render_svg(c.table, s, ""));
    // Whole decades, to the tenth of a pixel the picture is written in.
    EXPECT_NEAR(top_edge, std::round(top_edge), 0.01);
    EXPECT_NEAR(bottom_edge, std::round(bottom_edge), 0.01);
    double high = std::round(top_edge), low_edge = std::round(bottom_edge);
    double highest = -1000, lowest_peak = 1000;
    for (const curve_summary& cs : s.curves)
      if (cs.drawn > 0 && !below_picture(cs)) {
        highest = std::max(highest, std::log10(cs.peak_flux));
        lowest_peak = std::min(lowest_peak, std::log10(cs.peak_flux));
      }
    // A little room above the highest value for its label; twenty decades
    // under the top or four under the lowest peak, never below a decade
    // above the floor.
    EXPECT_GT(high, highest + 0.5);
    EXPECT_LE(high, std::ceil(highest) + 3);
    EXPECT_LE(low_edge, std::max<double>(high - 20, picture_floor_decade));
    EXPECT_LE(low_edge, std::max<double>(lowest_peak - 4, picture_floor_decade));
    EXPECT_GE(low_edge, picture_floor_decade);
    EXPECT_TRUE(low_edge == picture_floor_decade || low_edge == high - 20 ||
                low_edge == std::floor(lowest_peak) - 4)
        << low_edge;
  }
  // The worked example: 2.4e8 at the reflected peak.
  spectrum_table t = model_table(0.3, 1.5);
  auto [top_edge, bottom_edge] = flux_range(render_svg(t, summarize(t), ""));
  EXPECT_NEAR(top_edge, 11, 0.01);
  EXPECT_NEAR(bottom_edge, -9, 0.01);
}

// Values at the ends of what doubles hold, and a file strange enough to
// fill one run's legend with notes: the axes stay within the decades
// doubles reach, whatever room the plot has, the plot keeps half its
// height, and the ticks, grid and labels stay few.
TEST(PlotPicture, ExtremeValuesBoundTheAxesAndTheirWork) {
  const double big = std::numeric_limits<double>::max(), tiny = 4.9e-324;
  spectrum_table huge;
  huge.t_fast = huge.t_slow = 100;
  for (int i = 1; i <= 10; ++i) huge.rows.push_back({1e-6 * i, big / i, 1e-97, 2e-97});
  spectrum_table wide;
  wide.t_fast = wide.t_slow = 100;
  for (double l : {tiny, 1e-200, 1.0, 1e200, big}) wide.rows.push_back({l, 1e300, 1e-90, 1});
  // Cut short, no run to read back, every curve missing for reasons of
  // several kinds: the longest legend one run has.
  spectrum_table crowded;
  crowded.t_fast = 20;
  crowded.end = table_end::inside_row;
  crowded.end_line = 12;
  for (double l : {inf, 7.7e60, -inf, -0.0, inf, -0.1, -inf, inf, -inf})
    crowded.rows.push_back(
        {l, l < 0 ? 1.7e-80 : 4.7e-85, l > 1 ? 1.00000001e-99 : 1e-91, l == inf ? inf : 0});
  const struct {
    const char* name;
    const spectrum_table& table;
  } cases[] = {{"huge", huge}, {"wide", wide}, {"crowded", crowded}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spectrum_summary s = summarize(c.table);
    std::string svg = render_svg(c.table, s, "");
    ASSERT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_EQ(svg.find("=\"nan"), std::string::npos);
    EXPECT_EQ(svg.find("=\"inf"), std::string::npos);
    EXPECT_EQ(svg.find("=\"-inf"), std::string::npos);
    rectangle area = plot_area(elements_of(svg));
    EXPECT_GE(area.y1 - area.y0, 210) << "the plot squeezed by its legend";
    EXPECT_LT(occurrences(svg, "<line"), 200u);
    EXPECT_LT(occurrences(svg, "<text"), 100u);
    // However little room the plot has, even none.
    for (double bottom : {area.y1, svg::top + 20, svg::top, svg::top - 100}) {
      svg::axes a = svg::choose_axes({&s}, bottom);
      EXPECT_LE(a.y1, svg::top_decade) << bottom;
      EXPECT_GE(a.y0, picture_floor_decade) << bottom;
      EXPECT_GE(a.x0, -324) << bottom;
      EXPECT_LE(a.x1, svg::top_decade) << bottom;
    }
  }
}

TEST(PlotPicture, LabelsAndLegendAreText) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary s = summarize(t);
  std::string svg = render_svg(t, s, "resumen <&>");
  for (const char* label :
       {">longitud de onda λ (m)<", ">longitud de onda λ (µm)<", ">flujo espectral (W m⁻² m⁻¹)<",
        ">reflejada<", ">emitida, rotador rápido (T = 208.2 K)<",
        ">emitida, rotador lento (T = 247.6 K)<", ">pico 501.3 nm<", ">pico 13.92 µm<",
        ">pico 11.70 µm<", ">10⁻⁸<", ">10²<", ">10⁻²<", ">10⁸<", "resumen &lt;&amp;&gt;"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  EXPECT_NE(svg.find(">cruce 5.684 µm<"), std::string::npos);
}

// A sparse table whose long segments and peaks fill every corner but one.
TEST(PlotPicture, LegendCoversNoMarkOnASparseTable) {
  spectrum_table t;
  t.t_fast = t.t_slow = 100;
  const double l[] = {
      1e-7, 1e-6, std::pow(10.0, -4.5), std::pow(10.0, -3.5), 1e-3, std::pow(10.0, -2.5), 1e-2};
  const double r[] = {1e5, 1e10, 1e5, 1e-8, 1e-8, 1e-8, 1e-8};
  const double f[] = {1e-8, 1e-8, 1, 1e9, 1e9, 1e9, 1e9};
  const double w[] = {1e-99, 1e-7, 1e-99, 1e-99, 1e-7, 1e-99, 1e-99};
  for (int i = 0; i < 7; ++i) t.rows.push_back({l[i], r[i], f[i], w[i]});
  spectrum_summary s = summarize(t);
  std::string svg = render_svg(t, s, "");
  std::vector<text_box> labels;
  std::vector<std::pair<double, double>> points;
  std::vector<leader> leaders;
  marks_of(svg, labels, points, leaders);
  expect_readable_marks(svg, points.size());
  EXPECT_GE(points.size(), 3u);
}

TEST(PlotPicture, APeakOnThePictureFloorIsOutsideAndUnmarked) {
  spectrum_table t = model_table(0.3, 1.5);
  for (table_row& r : t.rows) r.e_slow = 1e-98;
  spectrum_summary s = summarize(t);
  EXPECT_TRUE(below_picture(s.curves[curve_slow]));
  std::string svg = render_svg(t, s, "");
  EXPECT_NE(svg.find("emitida, rotador lento (T = 247.6 K): fuera del gráfico<"),
            std::string::npos);
  EXPECT_EQ(svg.find(">pico 1e+08 µm<"), std::string::npos);
  // Only the other curves' marks are labelled: none in the slow one's colour.
  std::vector<element> all = elements_of(svg);
  std::string slow;
  for (const element& e : all)
    if (e.own.contains("id") && e.own.at("id") == "curva-2") slow = e.own.at("stroke");
  ASSERT_FALSE(slow.empty());
  std::size_t labels = 0;
  for (const element& e : all)
    if (e.name == "text" && e.group == "marcas") {
      ++labels;
      EXPECT_NE(e.style.at("fill"), slow) << e.text;
    }
  EXPECT_EQ(labels, 3u);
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
    double v = std::pow(10.0, 8 - 2.0 * std::fabs(std::log10(l) + 5) + ((i * 7919) % 13) * 0.3);
    t.rows.push_back({l, v, i % 3 == 0 ? nan : v / 10, i % 2 == 0 ? nan : v / 100});
  }
  std::string svg = render_svg(t, summarize(t), "");
  EXPECT_LT(svg.size(), 400000u);
  EXPECT_LE(occurrences(svg, "<polyline"), 3 * 2u + 3 * n / 2000);
}

TEST(PlotPicture, CurvesBelowThePictureFloorAreSaidToBeOutside) {
  spectrum_table t;
  for (int i = 0; i < 10; ++i) t.rows.push_back({1e-6 * (i + 1), 1.1e-99, 1.2e-99, 1.3e-99});
  spectrum_summary s = summarize(t);
  std::string text = format_summary(t, s);
  std::string svg = render_svg(t, s, "");
  EXPECT_EQ(occurrences(svg, ": fuera del gráfico<"), 3u);
  EXPECT_NE(svg.find("Sin datos representables"), std::string::npos);
  EXPECT_EQ(occurrences(text, "(por debajo de 1e-98: fuera del gráfico)"), 3u) << text;
}

// A value left out in the middle of the reflected curve breaks it in two.
TEST(PlotPicture, ValuesLeftOutBreakTheCurve) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct gap {
    const char* name;
    double lambda, reflected;
  } gaps[] = {{"nan", 5e-7, nan},
              {"infinity", 5e-7, inf},
              {"floor", 5e-7, 1e-99},
              {"below_floor", 5e-7, -1.0},
              {"no_wavelength", nan, 1e3}};
  for (const gap& g : gaps) {
    SCOPED_TRACE(g.name);
    spectrum_table t = model_table(0.3, 1.5);
    t.rows[170] = {g.lambda, g.reflected, t.rows[170].e_fast, t.rows[170].e_slow};
    std::string svg = render_svg(t, summarize(t), "");
    std::size_t start = svg.find("<g id=\"curva-0\""), end = svg.find("</g>", start);
    std::string g0 = svg.substr(start, end - start);
    EXPECT_EQ(occurrences(g0, "<polyline"), 2u);
  }
}

}  // namespace
