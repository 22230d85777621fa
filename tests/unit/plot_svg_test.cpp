// The picture: its vertical range, its text, where the marks and their
// labels stand, and how curves break where values are left out.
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

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// "10⁻⁸" and the like, as an axis label reads.
std::string power_text(int n) {
  static const char* const sup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string out = n < 0 ? "10⁻" : "10";
  for (char c : std::to_string(n < 0 ? -n : n)) out += sup[c - '0'];
  return out;
}

// ---- The SVG as another program reads it ---------------------------------------

// An element of the picture: its own attributes, those it has with what it
// inherits from its groups (the presentation attributes: fill, font-size,
// stroke and the like), the id of the nearest group around it that has
// one, and a text element's text.
struct element {
  std::string name;
  std::map<std::string, std::string> own, style;
  std::string group;
  std::string text;
};

// name="value" pairs, read by hand: a regular expression of the standard
// library recurses once a character, too deep for a long list of points on
// a small stack (Windows gives a program 1 MiB).
std::map<std::string, std::string> attributes_of(const std::string& tag) {
  std::map<std::string, std::string> a;
  for (std::size_t eq = tag.find("=\""); eq != std::string::npos; eq = tag.find("=\"", eq)) {
    std::size_t name = tag.find_last_of(" \n", eq) + 1, end = tag.find('"', eq + 2);
    if (end == std::string::npos) break;
    a[tag.substr(name, eq - name)] = tag.substr(eq + 2, end - eq - 2);
    eq = end;
  }
  return a;
}

// Every element in document order. The picture writes its attributes
// plainly: a style attribute or sheet would escape this reading, and is
// refused.
std::vector<element> elements_of(const std::string& svg) {
  EXPECT_EQ(svg.find(" style="), std::string::npos) << "CSS that this reading would miss";
  EXPECT_EQ(svg.find("<style"), std::string::npos) << "CSS that this reading would miss";
  std::vector<element> all;
  struct open {
    std::map<std::string, std::string> style;
    std::string group;
  };
  std::vector<open> stack{{}};
  for (std::size_t p = svg.find('<'); p != std::string::npos; p = svg.find('<', p + 1)) {
    std::size_t close = svg.find('>', p);
    std::string tag = svg.substr(p + 1, close - p - 1);
    if (tag.starts_with('?') || tag.starts_with('!')) continue;
    if (tag.starts_with('/')) {
      stack.pop_back();
      continue;
    }
    element e;
    e.name = tag.substr(0, tag.find_first_of(" /"));
    e.own = attributes_of(tag);
    e.style = stack.back().style;
    for (const auto& [k, v] : e.own)
      if (k != "id" && k != "x" && k != "y" && k != "transform" && k != "class") e.style[k] = v;
    e.group = stack.back().group;
    if (e.name == "text") e.text = svg.substr(close + 1, svg.find('<', close) - close - 1);
    if (!tag.ends_with('/')) {
      std::string id = e.own.contains("id") ? e.own["id"] : e.group;
      stack.push_back({e.style, id});
    }
    all.push_back(std::move(e));
  }
  EXPECT_EQ(stack.size(), 1u) << "unbalanced tags";
  return all;
}

double number(const std::map<std::string, std::string>& a, const char* name) {
  auto it = a.find(name);
  return it == a.end() ? std::nan("") : std::stod(it->second);
}

struct rectangle {
  double x0, y0, x1, y1;
};

// The plot area: the rectangle the curves are clipped to.
rectangle plot_area(const std::vector<element>& svg) {
  for (const element& e : svg)
    if (e.name == "rect" && e.group == "area") {
      double x = number(e.own, "x"), y = number(e.own, "y");
      return {x, y, x + number(e.own, "width"), y + number(e.own, "height")};
    }
  ADD_FAILURE() << "no plot area";
  return {};
}

// The decades of flux at the plot area's top and bottom edges, from where
// the labelled ticks of the left axis stand.
std::pair<double, double> flux_range(const std::string& svg) {
  std::vector<element> all = elements_of(svg);
  rectangle area = plot_area(all);
  std::vector<double> ticks;
  std::vector<int> powers;
  for (const element& e : all) {
    if (e.name == "line" && number(e.own, "x1") == area.x0 && number(e.own, "x2") == area.x0 + 6)
      ticks.push_back(number(e.own, "y1"));
    if (e.name == "text" && e.own.contains("text-anchor") && e.own.at("text-anchor") == "end")
      for (int d = -120; d <= 120; ++d)
        if (e.text == power_text(d)) powers.push_back(d);
  }
  if (ticks.size() < 2 || ticks.size() != powers.size()) {
    ADD_FAILURE() << ticks.size() << " labelled ticks, " << powers.size() << " labels";
    return {};
  }
  // Labels upwards, ticks downwards.
  std::sort(ticks.begin(), ticks.end());
  std::sort(powers.rbegin(), powers.rend());
  double per_decade = (ticks.back() - ticks.front()) / (powers.front() - powers.back());
  return {powers[0] + (ticks[0] - area.y0) / per_decade,
          powers[0] - (area.y1 - ticks[0]) / per_decade};
}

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

TEST(PlotPicture, LabelsAndLegendAreText) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary s = summarize(t);
  std::string svg = render_svg(t, s, "resumen <&>");
  for (const char* label :
       {">longitud de onda λ (m)<", ">longitud de onda λ (µm)<", ">flujo espectral (W m⁻² m⁻¹)<",
        ">reflejada<", ">emitida, rotador rápido (T = 208.2 K)<",
        ">emitida, rotador lento (T = 247.6 K)<", ">pico 501.2 nm<", ">pico 13.80 µm<",
        ">pico 11.75 µm<", ">10⁻⁸<", ">10²<", ">10⁻²<", ">10⁸<", "resumen &lt;&amp;&gt;"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  EXPECT_NE(svg.find(">cruce 5.684 µm<"), std::string::npos);
}

// ---- Read in a report: size, contrast, grey print ------------------------------

// Several runs drawn together, their summaries kept beside them.
struct overlay {
  std::vector<spectrum_table> tables;
  std::vector<spectrum_summary> summaries;
  std::vector<named_run> runs;
  explicit overlay(std::vector<spectrum_table> t) : tables(std::move(t)) {
    for (const spectrum_table& table : tables) summaries.push_back(summarize(table));
    for (std::size_t i = 0; i < tables.size(); ++i)
      runs.push_back({&tables[i], &summaries[i], "run" + std::to_string(i + 1) + ".dat"});
  }
  std::string svg() const { return render_svg(runs, ""); }
};

spectrum_table cut_table(spectrum_table t, std::size_t rows) {
  t.rows.resize(rows);
  t.end = table_end::short_of_grid;
  return t;
}

// Pictures of every kind of text: the worked example, curves with nothing
// to draw (their notes, grey), a picture with no curve at all, a sparse
// table, a table cut short (its notice, red), and several runs: a few with
// their marks' wavelengths in the legend, one with no curve and one cut
// short among them, and eight in a legend that makes the picture taller.
std::vector<std::pair<const char*, std::string>> report_pictures() {
  spectrum_table outside;
  for (int i = 0; i < 10; ++i) outside.rows.push_back({1e-6 * (i + 1), 1.1e-99, 1.2e-99, 1.3e-99});
  spectrum_table sparse;
  sparse.t_fast = sparse.t_slow = 100;
  for (int i = 0; i < 4; ++i) sparse.rows.push_back({1e-6 * (i + 1), 1e3 * (i + 1), 1e-99, 5.0});
  std::vector<std::pair<const char*, std::string>> pictures;
  auto one = [&](const char* name, const spectrum_table& t) {
    pictures.emplace_back(name, render_svg(t, summarize(t), ""));
  };
  one("worked_example", model_table(0.3, 1.5));
  one("albedo_one", model_table(1, 1.5));
  one("nothing_to_draw", outside);
  one("sparse", sparse);
  one("cut_short", cut_table(model_table(0.3, 1.5), 600));
  pictures.emplace_back(
      "three_runs",
      overlay({model_table(0.75, 0.72), model_table(0.3, 1), model_table(0.25, 1.52)}).svg());
  pictures.emplace_back("runs_with_gaps",
                        overlay({model_table(0.3, 1.5), model_table(0.3, 0), model_table(1, 1.5),
                                 cut_table(model_table(0.1, 5), 300)})
                            .svg());
  std::vector<spectrum_table> eight;
  for (int i = 1; i <= 8; ++i) eight.push_back(model_table(0.1 * i, 0.5 * i));
  pictures.emplace_back("eight_runs", overlay(eight).svg());
  return pictures;
}

// The relative luminance of an sRGB colour written #rgb or #rrggbb, as the
// Web Content Accessibility Guidelines define it.
double luminance(std::string colour) {
  if (colour.size() == 4)
    colour = {'#', colour[1], colour[1], colour[2], colour[2], colour[3], colour[3]};
  bool hex = colour.size() == 7 && colour[0] == '#' &&
             colour.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  EXPECT_TRUE(hex) << colour;
  if (!hex) return 0;
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    double c = std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    rgb[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

double contrast(const std::string& a, const std::string& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PlotReport, NoTextUnder12PixelsAt480PixelsWide) {
  for (const auto& [name, svg] : report_pictures()) {
    SCOPED_TRACE(name);
    std::vector<element> all = elements_of(svg);
    ASSERT_FALSE(all.empty());
    const element& root = all.front();
    ASSERT_EQ(root.name, "svg");
    std::istringstream box(root.own.at("viewBox"));
    double x, y, width, height;
    box >> x >> y >> width >> height;
    EXPECT_EQ(number(root.own, "width") / number(root.own, "height"), width / height);
    std::size_t texts = 0;
    for (const element& e : all) {
      if (e.name != "text") continue;
      ++texts;
      // Unset, the size would be the viewer's default, 16.
      double size = e.style.contains("font-size") ? number(e.style, "font-size") : 16;
      EXPECT_GE(size * 480 / width, 12) << e.text;
      if (e.own.contains("transform")) {
        EXPECT_EQ(e.own.at("transform").find("scale"), std::string::npos) << e.text;
      }
    }
    EXPECT_GE(texts, 10u);
  }
}

TEST(PlotReport, EveryTextContrastsAtLeast4Point5ToOne) {
  for (const auto& [name, svg] : report_pictures()) {
    SCOPED_TRACE(name);
    std::vector<element> all = elements_of(svg);
    // The page, and each box that text may stand on.
    std::string page;
    std::map<std::string, std::string> boxes;
    for (const element& e : all)
      if (e.name == "rect" && e.own.contains("fill") && e.own.at("fill") != "none") {
        if (page.empty()) page = e.own.at("fill");
        if (!e.group.empty()) boxes.emplace(e.group, e.own.at("fill"));
      }
    ASSERT_FALSE(page.empty());
    for (const element& e : all) {
      if (e.name != "text") continue;
      std::string fill = e.style.contains("fill") ? e.style.at("fill") : "#000";
      for (const char* see_through : {"opacity", "fill-opacity"})
        EXPECT_FALSE(e.style.contains(see_through)) << e.text;
      EXPECT_GE(contrast(fill, page), 4.5) << e.text << " in " << fill;
      if (boxes.contains(e.group)) {
        EXPECT_GE(contrast(fill, boxes.at(e.group)), 4.5) << e.text << " in " << fill;
      }
    }
  }
}

TEST(PlotReport, CurvesDifferInTheirLinesNotOnlyInHue) {
  spectrum_table t = model_table(0.3, 1.5);
  std::vector<element> all = elements_of(render_svg(t, summarize(t), ""));
  std::vector<std::string> dashes(curve_count, "?"), legend;
  for (const element& e : all) {
    std::string d = e.style.contains("stroke-dasharray") ? e.style.at("stroke-dasharray") : "";
    for (int c = 0; c < curve_count; ++c)
      if (e.name == "g" && e.own.contains("id") && e.own.at("id") == "curva-" + std::to_string(c))
        dashes[static_cast<std::size_t>(c)] = d;
    if (e.name == "line" && e.group == "leyenda") legend.push_back(d);
  }
  for (int a = 0; a < curve_count; ++a)
    for (int b = a + 1; b < curve_count; ++b)
      EXPECT_NE(dashes[static_cast<std::size_t>(a)], dashes[static_cast<std::size_t>(b)])
          << curve_name(a) << " and " << curve_name(b) << " drawn alike";
  // Each legend entry shows its curve's line.
  EXPECT_EQ(legend, dashes);
}

// ---- Geometry of the marks ----------------------------------------------------

// How wide DejaVu Sans, the picture's first font, sets the characters of the
// marks' labels, in em.
double label_width(const std::string& label) {
  static const std::map<std::string, double> advance = {
      {" ", 0.318}, {"+", 0.838}, {"-", 0.361}, {".", 0.318}, {"c", 0.55},  {"e", 0.615},
      {"i", 0.278}, {"m", 0.974}, {"n", 0.634}, {"o", 0.612}, {"p", 0.635}, {"r", 0.411},
      {"u", 0.634}, {"µ", 0.636}, {"0", 0.636}, {"1", 0.636}, {"2", 0.636}, {"3", 0.636},
      {"4", 0.636}, {"5", 0.636}, {"6", 0.636}, {"7", 0.636}, {"8", 0.636}, {"9", 0.636}};
  double em = 0;
  for (std::size_t i = 0; i < label.size();) {
    std::size_t n = 1;
    while (i + n < label.size() && (static_cast<unsigned char>(label[i + n]) & 0xc0) == 0x80) ++n;
    auto it = advance.find(label.substr(i, n));
    if (it == advance.end())
      ADD_FAILURE() << "no width for '" << label.substr(i, n) << "' in " << label;
    else
      em += it->second;
    i += n;
  }
  return em;
}

struct text_box {
  double x0, y0, x1, y1;
  std::string label;
};

struct leader {
  double x1, y1, x2, y2;
};

// The labels of the peak and crossing marks, as boxes of their letters
// (ascenders 0.76 em above the baseline, descenders 0.24 below), the mark
// points and the leader lines.
void marks_of(const std::string& svg, std::vector<text_box>& labels,
              std::vector<std::pair<double, double>>& points, std::vector<leader>& leaders) {
  std::size_t found = 0;
  for (const element& e : elements_of(svg)) {
    if (e.name == "g" && e.own.contains("id") && e.own.at("id") == "marcas") ++found;
    if (e.group != "marcas") continue;
    if (e.name == "text") {
      double em = number(e.style, "font-size"), w = label_width(e.text) * em;
      double x = number(e.own, "x"), y = number(e.own, "y");
      std::string anchor = e.style.contains("text-anchor") ? e.style.at("text-anchor") : "start";
      double x0 = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
      labels.push_back({x0, y - 0.76 * em, x0 + w, y + 0.24 * em, e.text});
    } else if (e.name == "circle") {
      points.push_back({number(e.own, "cx"), number(e.own, "cy")});
    } else if (e.name == "rect") {
      points.push_back({number(e.own, "x") + number(e.own, "width") / 2,
                        number(e.own, "y") + number(e.own, "height") / 2});
    } else if (e.name == "line" && e.own.contains("class") && e.own.at("class") == "guia") {
      leaders.push_back(
          {number(e.own, "x1"), number(e.own, "y1"), number(e.own, "x2"), number(e.own, "y2")});
    }
  }
  ASSERT_EQ(found, 1u);
}

// The legend's frame.
text_box legend_of(const std::string& svg) {
  for (const element& e : elements_of(svg))
    if (e.name == "rect" && e.group == "leyenda") {
      double x = number(e.own, "x"), y = number(e.own, "y");
      return {x, y, x + number(e.own, "width"), y + number(e.own, "height"), "leyenda"};
    }
  ADD_FAILURE() << "no legend";
  return {};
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
  rectangle area = plot_area(elements_of(svg));
  for (auto [x, y] : points) {
    EXPECT_TRUE(x >= area.x0 && x <= area.x1 && y >= area.y0 && y < area.y1) << x << "," << y;
    EXPECT_FALSE(overlap(legend, x - 6, y - 6, x + 6, y + 6)) << "mark under the legend";
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const text_box& a = labels[i];
    EXPECT_TRUE(a.x0 >= area.x0 && a.x1 <= area.x1 && a.y0 >= area.y0 && a.y1 <= area.y1)
        << a.label;
    EXPECT_FALSE(overlap(legend, a.x0, a.y0, a.x1, a.y1)) << a.label << " under the legend";
    for (std::size_t j = 0; j < labels.size(); ++j) {
      if (j == i) continue;
      if (j > i) {
        const text_box& b = labels[j];
        EXPECT_FALSE(overlap(a, b.x0, b.y0, b.x1, b.y1)) << a.label << " over " << b.label;
      }
      auto [x, y] = points[j];
      EXPECT_FALSE(overlap(a, x - 5, y - 5, x + 5, y + 5)) << a.label << " over a mark";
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

// ---- Several runs on one pair of axes --------------------------------------------

// The stroke and dashes of each curve's group, by its id.
std::map<std::string, std::pair<std::string, std::string>> curve_strokes(const std::string& svg) {
  std::map<std::string, std::pair<std::string, std::string>> out;
  for (const element& e : elements_of(svg))
    if (e.name == "g" && e.own.contains("id") && e.own.at("id").starts_with("curva-"))
      out[e.own.at("id")] = {e.style.at("stroke"), e.style.contains("stroke-dasharray")
                                                       ? e.style.at("stroke-dasharray")
                                                       : ""};
  return out;
}

TEST(PlotOverlay, EachRunItsColourEachCurveItsLine) {
  overlay o({model_table(0.75, 0.72), model_table(0.3, 1), model_table(0.25, 1.52),
             model_table(0.34, 5.2), model_table(0.34, 9.54)});
  auto strokes = curve_strokes(o.svg());
  ASSERT_EQ(strokes.size(), 15u);
  for (std::size_t r = 1; r <= 5; ++r)
    for (int c = 0; c < curve_count; ++c) {
      SCOPED_TRACE("run " + std::to_string(r) + ", " + curve_name(c));
      auto id = [](std::size_t run, int curve) {
        return "curva-" + std::to_string(run) + "-" + std::to_string(curve);
      };
      const auto& [colour, dashes] = strokes.at(id(r, c));
      // A run's curves share its colour and differ in their lines; a curve's
      // line is the same in every run, its colour another.
      EXPECT_EQ(colour, strokes.at(id(r, 0)).first);
      EXPECT_EQ(dashes, strokes.at(id(1, c)).second);
      for (int d = 0; d < c; ++d) EXPECT_NE(dashes, strokes.at(id(r, d)).second);
      for (std::size_t q = 1; q < r; ++q) EXPECT_NE(colour, strokes.at(id(q, c)).first);
    }
}

TEST(PlotOverlay, LegendNamesEachRunByWhatItsTableTells) {
  overlay o({model_table(0.75, 0.72), model_table(0.05, 1), model_table(0.3, 0)});
  std::string svg = o.svg();
  std::vector<std::string> names;
  for (const element& e : elements_of(svg))
    if (e.group == "leyenda" && e.name == "text") names.push_back(e.text);
  auto at = [&](const std::string& text) {
    return std::find(names.begin(), names.end(), text) - names.begin();
  };
  // In the order given, each with its marks' wavelengths; the run with no
  // temperature to read is named by its file, with the curves it lacks.
  const char* expected[] = {"albedo 0.75, distancia 0.72 UA",
                            "rápido: pico 12.59 µm, cruce 6.437 µm",
                            "lento: pico 10.47 µm, cruce 5.279 µm",
                            "albedo 0.05, distancia 1 UA",
                            "run3.dat (sin albedo ni distancia)",
                            "sin curva: reflejada, rápido, lento",
                            "reflejada",
                            "rotador rápido",
                            "rotador lento",
                            "pico",
                            "cruce"};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    ASSERT_LT(static_cast<std::size_t>(at(expected[i])), names.size()) << expected[i];
    if (i > 0) {
      EXPECT_LT(at(expected[i - 1]), at(expected[i])) << expected[i];
    }
  }
  EXPECT_NE(svg.find("<title id=\"titulo\">Flujo espectral reflejado y emitido: 3 corridas<"),
            std::string::npos);
}

TEST(PlotOverlay, MarksUpToThreeRunsUnlabelledAndNoneBeyond) {
  std::vector<spectrum_table> tables = {model_table(0.75, 0.72), model_table(0.3, 1),
                                        model_table(0.25, 1.52), model_table(0.34, 5.2)};
  for (std::size_t n = 2; n <= tables.size(); ++n) {
    SCOPED_TRACE(std::to_string(n) + " runs");
    overlay o({tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(n)});
    std::size_t marks = 0, labels = 0;
    for (const element& e : elements_of(o.svg()))
      if (e.group == "marcas") {
        marks += e.name == "circle" || e.name == "rect";
        labels += e.name == "text";
      }
    // The emitted curves' peaks and crossings: the reflected peak is the
    // Sun's, one wavelength for every run.
    EXPECT_EQ(marks, n <= marked_runs ? 4 * n : 0u);
    EXPECT_EQ(labels, 0u);
  }
}

TEST(PlotOverlay, SharedAxesHoldEveryRunAndTheLegendGrowsThePicture) {
  // The nearer run peaks higher; the axes' top follows it.
  overlay o({model_table(0.3, 1.5), model_table(0.3, 0.1)});
  auto [top_edge, bottom_edge] = flux_range(o.svg());
  double highest = std::log10(o.summaries[1].curves[curve_reflected].peak_flux);
  EXPECT_GT(top_edge, highest + 0.5);
  EXPECT_LE(bottom_edge, std::log10(o.summaries[0].curves[curve_fast].peak_flux) - 4);
  // Eight runs: a legend row each, below a plot as tall as one run's.
  std::vector<spectrum_table> eight;
  for (int i = 1; i <= 8; ++i) eight.push_back(model_table(0.1 * i, 0.5 * i));
  std::vector<element> all = elements_of(overlay(eight).svg());
  double height = number(all.front().own, "height");
  EXPECT_GT(height, image_height);
  text_box legend = legend_of(overlay(eight).svg());
  EXPECT_LE(legend.y1, height);
  spectrum_table one = model_table(0.3, 1.5);
  rectangle single = plot_area(elements_of(render_svg(one, summarize(one), "")));
  rectangle several = plot_area(all);
  EXPECT_NEAR(several.y1 - several.y0, single.y1 - single.y0, 1);
  for (const element& e : all)
    if (e.name == "text" && e.own.contains("y")) {
      EXPECT_LE(number(e.own, "y"), height) << e.text;
    }
}

}  // namespace
