// The summary of a table, beside the picture's legend: which curves are
// missing, and why, said plainly in both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>

#include "analysis.h"
#include "plot_tables.h"
#include "summary.h"
#include "svg.h"

namespace {

// Every coordinate and length in the picture is a finite number.
void expect_finite_coordinates(const std::string& svg) {
  std::size_t n = 0;
  for (const char* name :
       {"x", "y", "cx", "cy", "r", "x1", "y1", "x2", "y2", "width", "height", "points"}) {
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

void PrintTo(const edge_case& c, std::ostream* os) {
  *os << "albedo " << shortest(c.albedo) << ", distance " << shortest(c.distance);
}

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
  EXPECT_EQ(occurrences(text, "sin curva: " + c.missing_note), missing) << text;
  EXPECT_EQ(occurrences(svg, ">" + c.missing_note + "<"), missing);
  // Only finite coordinates, and no line for a missing curve.
  expect_finite_coordinates(svg);
  EXPECT_EQ(occurrences(svg, "<polyline"), 3 - missing);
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

}  // namespace
