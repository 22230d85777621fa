// Several runs on one pair of axes: a colour a run and a line a curve, the
// legend naming each run, marks up to three runs, shared axes.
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

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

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
                            "rápido: pico 12.47 µm, cruce 6.437 µm",
                            "lento: pico 10.49 µm, cruce 5.279 µm",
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
