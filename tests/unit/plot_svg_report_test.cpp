// The pictures read in a printed report: no text too small, every text
// contrasting with the white, the curves told apart in grey.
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
#include "svg_reading.h"
#include "svg_temperatures.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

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
  // A body no run can tell (distance 0), its reason in the legend; one
  // inside the Sun; runs named by files with long names.
  one("distance_zero", model_table(0.3, 0));
  one("inside_the_sun", model_table(0.3, 0.001));
  pictures.emplace_back("long_names", overlay({model_table(0.3, 0), model_table(0.3, 1)}).svg());
  // The temperatures of many runs: a grid, and distances from 0.01 to
  // 100000 AU whose last label stands at the picture's edge.
  auto temperatures = [](const std::vector<double>& albedos, const std::vector<double>& distances) {
    std::vector<temperature_point> points;
    for (double a : albedos)
      for (double d : distances) {
        model_temperatures t = temperatures_of(a, d);
        points.push_back({a, d, t.t_fast, t.t_slow, shortest(a), shortest(d)});
      }
    return render_temperatures(points, true, "").svg;
  };
  pictures.emplace_back("temperature_grid", temperatures({0.1, 0.3, 0.5}, {0.39, 1, 5.2, 30}));
  pictures.emplace_back("temperatures_far",
                        temperatures({0.3}, {0.01, 0.1, 1, 10, 100, 1000, 10000, 100000}));
  std::vector<double> twelve(12);
  for (int i = 0; i < 12; ++i) twelve[static_cast<std::size_t>(i)] = 0.08 * i;
  pictures.emplace_back("twelve_albedos", temperatures(twelve, {1, 10}));
  return pictures;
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

// Nothing runs off the picture: no title, label or legend line past its
// edges, whatever it says.
TEST(PlotReport, EveryTextStaysInsideThePicture) {
  for (const auto& [name, svg] : report_pictures()) {
    SCOPED_TRACE(name);
    std::vector<element> all = elements_of(svg);
    double width = number(all.front().own, "width");
    for (const element& e : all) {
      if (e.name != "text" || e.own.contains("transform")) continue;
      double size = number(e.style, "font-size"), x = number(e.own, "x");
      bool bold = e.style.contains("font-weight") && e.style.at("font-weight") == "bold";
      double w = dejavu_width(e.text, size, bold);
      std::string anchor = e.style.contains("text-anchor") ? e.style.at("text-anchor") : "start";
      double x0 = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
      EXPECT_GE(x0, 0) << e.text;
      EXPECT_LE(x0 + w, width) << e.text;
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

}  // namespace
