// The picture: its vertical range, its text, where the marks and their
// labels stand, and how curves break where values are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "plot_tables.h"
#include "summary.h"
#include "svg.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// "10⁻⁸" and the like, as an axis label reads.
std::string power_text(int n) {
  static const char* const sup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string out = n < 0 ? "10⁻" : "10";
  for (char c : std::to_string(n < 0 ? -n : n)) out += sup[c - '0'];
  return out;
}

TEST(PlotPicture, VerticalRangeFollowsTheDataNeverTheFloor) {
  spectrum_table t = model_table(0.3, 1.5);
  std::string svg = render_svg(t, summarize(t), "");
  // The highest flux is 2.4e8: the axis runs from 10^10 (room for the
  // peak's label) down twenty decades, labelled every second one.
  auto y_label = [](const std::string& svg, const char* power) {
    return svg.find(std::string("text-anchor=\"end\">") + power + "<") != std::string::npos;
  };
  EXPECT_TRUE(y_label(svg, "10¹⁰"));
  EXPECT_FALSE(y_label(svg, "10¹²"));
  EXPECT_TRUE(y_label(svg, "10⁻¹⁰"));
  EXPECT_FALSE(y_label(svg, "10⁻¹²"));
  // Tiny values still above the floor: the range stops short of it.
  spectrum_table low;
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
  for (int d = 0; d >= -98; --d)
    if (y_label(s3, power_text(d).c_str())) lowest = d;
  EXPECT_LE(lowest, std::floor(std::log10(ds.curves[curve_fast].peak_flux)));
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

// ---- Geometry of the marks ----------------------------------------------------

// The attribute `name` of an element's text, as a number.
double attr(const std::string& element, const char* name) {
  std::string key = std::string(" ") + name + "=\"";
  std::size_t p = element.find(key);
  if (p == std::string::npos) return std::nan("");
  return std::stod(element.substr(p + key.size()));
}

struct text_box {
  double x0, y0, x1, y1;
  std::string label;
};

// The labels of the peak and crossing marks, as boxes of 0.6 em a
// character, and the mark points.
struct leader {
  double x1, y1, x2, y2;
};

void marks_of(const std::string& svg, std::vector<text_box>& labels,
              std::vector<std::pair<double, double>>& points, std::vector<leader>& leaders) {
  std::size_t start = svg.find("<g id=\"marcas\">"), end = svg.find("</g>", start);
  ASSERT_NE(start, std::string::npos);
  std::string g = svg.substr(start, end - start);
  for (std::size_t p = g.find('<', 1); p != std::string::npos; p = g.find('<', p + 1)) {
    std::size_t close = g.find('>', p);
    std::string el = g.substr(p, close - p);
    if (el.starts_with("<text")) {
      std::size_t stop = g.find("</text>", close);
      std::string label = g.substr(close + 1, stop - close - 1);
      std::size_t chars = 0;
      for (char c : label) chars += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
      double w = 0.6 * 11 * static_cast<double>(chars), x = attr(el, "x"), y = attr(el, "y");
      double x0 = el.find("\"end\"") != std::string::npos      ? x - w
                  : el.find("\"middle\"") != std::string::npos ? x - w / 2
                                                               : x;
      labels.push_back({x0, y - 8.8, x0 + w, y + 3, label});
    } else if (el.starts_with("<circle")) {
      points.push_back({attr(el, "cx"), attr(el, "cy")});
    } else if (el.starts_with("<rect")) {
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
  return a.x0 < x1 && x0 < a.x1 && a.y0 < y1 && y0 < a.y1;
}

double gap(const text_box& b, double x, double y) {
  return std::hypot(std::max({b.x0 - x, 0.0, x - b.x1}), std::max({b.y0 - y, 0.0, y - b.y1}));
}

// Marks inside the plot area; labels inside it, apart, off the legend and
// the marks, each nearest its own mark or tied to it by a leader.
void expect_readable_marks(const std::string& svg, std::size_t expected_marks) {
  std::vector<text_box> labels;
  std::vector<std::pair<double, double>> points;
  std::vector<leader> leaders;
  ASSERT_NO_FATAL_FAILURE(marks_of(svg, labels, points, leaders));
  EXPECT_EQ(points.size(), expected_marks);
  ASSERT_EQ(labels.size(), points.size());
  text_box legend = legend_of(svg);
  for (auto [x, y] : points) {
    EXPECT_TRUE(x >= 88 && x <= 936 && y >= 84 && y < 536) << x << "," << y;
    EXPECT_FALSE(overlap(legend, x - 3.5, y - 3.5, x + 3.5, y + 3.5)) << "mark under the legend";
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const text_box& a = labels[i];
    EXPECT_TRUE(a.x0 >= 88 && a.x1 <= 936 && a.y0 >= 84 && a.y1 <= 536) << a.label;
    EXPECT_FALSE(overlap(legend, a.x0, a.y0, a.x1, a.y1)) << a.label << " under the legend";
    for (std::size_t j = 0; j < labels.size(); ++j) {
      if (j == i) continue;
      if (j > i) {
        const text_box& b = labels[j];
        EXPECT_FALSE(overlap(a, b.x0, b.y0, b.x1, b.y1)) << a.label << " over " << b.label;
      }
      auto [x, y] = points[j];
      EXPECT_FALSE(overlap(a, x - 3, y - 3, x + 3, y + 3)) << a.label << " over a mark";
    }
    double own = gap(a, points[i].first, points[i].second);
    bool nearest = true;
    for (std::size_t j = 0; j < points.size(); ++j)
      if (j != i && gap(a, points[j].first, points[j].second) <= own) nearest = false;
    bool tied = std::any_of(leaders.begin(), leaders.end(), [&](const leader& l) {
      return l.x1 == points[i].first && l.y1 == points[i].second && gap(a, l.x2, l.y2) < 0.2;
    });
    EXPECT_TRUE((nearest && own <= 12) || tied) << a.label << " away from its mark";
  }
}

struct geometry_case {
  const char* name;
  double albedo, distance;
  std::size_t marks;  // peaks and crossings inside the plot
};

void PrintTo(const geometry_case& c, std::ostream* os) {
  *os << "albedo " << shortest(c.albedo) << ", distance " << shortest(c.distance) << ", " << c.marks
      << " marks";
}

class MarkGeometry : public ::testing::TestWithParam<geometry_case> {};

TEST_P(MarkGeometry, MarksInsideThePlotAndLabelsReadable) {
  spectrum_table t = model_table(GetParam().albedo, GetParam().distance);
  expect_readable_marks(render_svg(t, summarize(t), ""), GetParam().marks);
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
    double v = std::pow(10.0, 8 - 2.0 * std::fabs(std::log10(l) + 5) + ((i * 7919) % 13) * 0.3);
    t.rows.push_back({l, v, i % 3 == 0 ? nan : v / 10, i % 2 == 0 ? nan : v / 100});
  }
  std::string svg = render_svg(t, summarize(t), "");
  EXPECT_LT(svg.size(), 400000u);
  EXPECT_LE(occurrences(svg, "<polyline"), 3 * 2u + 3 * n / 2000);
}

INSTANTIATE_TEST_SUITE_P(
    PlotPicture, MarkGeometry,
    ::testing::Values(geometry_case{"worked_example", 0.3, 1.5, 5},
                      geometry_case{"close_to_the_sun", 0.1, 0.39, 5},
                      geometry_case{"very_close", 0.3, 0.1, 5},
                      geometry_case{"closest", 0.3, 0.01, 5}, geometry_case{"far_out", 0.3, 40, 5},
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
