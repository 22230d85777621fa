// The temperature picture of many runs: log-log axes where T ∝ 1/√d is a
// straight line, the model's own lines through the whole range (nothing
// between runs made up), runs grouped by their value, and twelve groups
// told apart by colour and mark.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "svg_reading.h"
#include "svg_temperatures.h"

namespace {

// Runs as the sweep hands them over: their pair as typed, their
// temperatures as the model gives them.
std::vector<temperature_point> runs_of(const std::vector<std::string>& albedos,
                                       const std::vector<std::string>& distances) {
  std::vector<temperature_point> out;
  for (const std::string& a : albedos)
    for (const std::string& d : distances) {
      double av = std::stod(a), dv = std::stod(d);
      model_temperatures t = temperatures_of(av, dv);
      out.push_back({av, dv, t.t_fast, t.t_slow, a, d});
    }
  return out;
}

// A panel's axes, from the positions of its labels: the pixel of a value.
struct panel_axes {
  bool log_x, log_y;
  std::vector<std::pair<double, double>> xs, ys;  // (value, pixel) of each label
  double pixel(const std::vector<std::pair<double, double>>& at, bool log, double v) const {
    auto f = [&](double u) { return log ? std::log10(u) : u; };
    const auto& [v0, p0] = at.front();
    const auto& [v1, p1] = at.back();
    return p0 + (f(v) - f(v0)) / (f(v1) - f(v0)) * (p1 - p0);
  }
  double x(double v) const { return pixel(xs, log_x, v); }
  double y(double v) const { return pixel(ys, log_y, v); }
};

panel_axes axes_of(const std::vector<element>& all, const std::string& panel, bool log) {
  panel_axes a{log, log, {}, {}};
  for (const element& e : all) {
    if (e.group != panel || e.name != "text" || e.own.contains("transform")) continue;
    std::string anchor = e.style.contains("text-anchor") ? e.style.at("text-anchor") : "";
    double v;
    std::istringstream in(e.text);
    if (!(in >> v) || !in.eof()) continue;
    // A label's baseline is 0.35 em below its tick.
    if (anchor == "end")
      a.ys.push_back({v, number(e.own, "y") - 0.35 * number(e.style, "font-size")});
    if (anchor == "middle") a.xs.push_back({v, number(e.own, "x")});
  }
  EXPECT_GE(a.xs.size(), 2u) << panel;
  EXPECT_GE(a.ys.size(), 2u) << panel;
  return a;
}

// The model's line of a group and rotator, as the picture draws it.
std::vector<std::pair<double, double>> model_line(const std::vector<element>& all,
                                                  const std::string& panel, int group,
                                                  const char* rotator) {
  bool inside = false;
  for (const element& e : all) {
    if (e.name == "g" && e.own.contains("data-grupo"))
      inside = e.group == panel && e.own.at("data-grupo") == std::to_string(group) &&
               e.own.at("data-rotador") == rotator;
    if (inside && e.name == "polyline") {
      std::vector<std::pair<double, double>> pts;
      std::istringstream in(e.own.at("points"));
      std::string pair;
      while (in >> pair)
        pts.push_back({std::stod(pair), std::stod(pair.substr(pair.find(',') + 1))});
      return pts;
    }
  }
  ADD_FAILURE() << "no line of group " << group << " " << rotator << " in " << panel;
  return {};
}

double y_on(const std::vector<std::pair<double, double>>& line, double x) {
  for (std::size_t i = 1; i < line.size(); ++i)
    if (line[i - 1].first <= x && x <= line[i].first)
      return line[i - 1].second + (x - line[i - 1].first) / (line[i].first - line[i - 1].first) *
                                      (line[i].second - line[i - 1].second);
  ADD_FAILURE() << "x " << x << " off the line";
  return 0;
}

std::vector<std::string> legend_names(const std::vector<element>& all) {
  std::vector<std::string> names;
  for (const element& e : all)
    if (e.group == "leyenda" && e.name == "text") names.push_back(e.text);
  return names;
}

// Between runs at 1 and 3 AU, the albedo-0.3 fast line passes 2 AU at the
// model's 180.3 K, within a pixel: the line is the model's, on log-log axes.
TEST(PlotTemperatures, TheModelsLineBetweenRuns) {
  svg_picture p =
      render_temperatures(runs_of({"0.1", "0.3"}, {"1", "3", "5.2", "9", "30"}), true, "");
  std::vector<element> all = elements_of(p.svg);
  panel_axes a = axes_of(all, "por-distancia", true);
  model_temperatures at2 = temperatures_of(0.3, 2);
  EXPECT_NEAR(at2.t_fast, 180.3, 0.05);
  EXPECT_NEAR(y_on(model_line(all, "por-distancia", 2, "rapido"), a.x(2)), a.y(at2.t_fast), 1.0);
  EXPECT_NEAR(y_on(model_line(all, "por-distancia", 2, "lento"), a.x(2)), a.y(at2.t_slow), 1.0);
  // The line runs across the whole axis, from 1 to 100 AU.
  auto line = model_line(all, "por-distancia", 1, "rapido");
  EXPECT_NEAR(line.front().first, a.x(1), 0.1);
  EXPECT_NEAR(line.back().first, a.x(100), 0.1);
  // Plain numbers on the axes, and the scale said in the legend.
  for (const char* label : {">1<", ">10<", ">100<", ">1000<"})
    EXPECT_NE(p.svg.find(label), std::string::npos) << label;
  std::vector<std::string> names = legend_names(all);
  EXPECT_NE(std::find(names.begin(), names.end(), "escalas logarítmicas: T ∝ 1/√d es una recta"),
            names.end());
  // A grid of both: the albedo panel too, linear from 0 to 1, its model
  // lines through the runs.
  panel_axes b = axes_of(all, "por-albedo", false);
  EXPECT_NEAR(b.x(0), b.xs.front().second, 0.1);
  model_temperatures at_half = temperatures_of(0.5, 3);
  EXPECT_NEAR(y_on(model_line(all, "por-albedo", 2, "rapido"), b.x(0.5)), b.y(at_half.t_fast), 1.0);
}

// 0.3 and 0.30 are one albedo: one group, named once.
TEST(PlotTemperatures, RunsGroupByValueNotByText) {
  std::vector<temperature_point> points = runs_of({"0.3"}, {"1", "5"});
  std::vector<temperature_point> more = runs_of({"0.30"}, {"2", "9", "30"});
  points.insert(points.end(), more.begin(), more.end());
  std::vector<element> all = elements_of(render_temperatures(points, false, "").svg);
  std::vector<std::string> names = legend_names(all);
  EXPECT_EQ(std::count(names.begin(), names.end(), "albedo 0.3"), 1)
      << ::testing::PrintToString(names);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("albedo"); }),
            1);
  // One albedo: against the distance alone.
  std::size_t panels = 0;
  for (const element& e : all)
    if (e.name == "g" && e.own.contains("id") && e.own.at("id").starts_with("por-")) {
      EXPECT_EQ(e.own.at("id"), "por-distancia");
      ++panels;
    }
  EXPECT_EQ(panels, 1u);
}

// At one distance, against the albedo alone.
TEST(PlotTemperatures, OneDistanceAgainstTheAlbedoAlone) {
  std::vector<element> all = elements_of(
      render_temperatures(runs_of({"0", "0.2", "0.4", "0.6", "0.8"}, {"1.5"}), false, "").svg);
  std::set<std::string> ids;
  for (const element& e : all)
    if (e.name == "g" && e.own.contains("id") && e.own.at("id").starts_with("por-"))
      ids.insert(e.own.at("id"));
  EXPECT_EQ(ids, std::set<std::string>{"por-albedo"});
}

// Twelve albedos: twelve colours, each with a mark of its own, also in grey.
TEST(PlotTemperatures, TwelveGroupsDifferInColourAndMark) {
  std::vector<std::string> albedos(12);
  for (int i = 0; i < 12; ++i)
    albedos[static_cast<std::size_t>(i)] = std::to_string(i * 0.08).substr(0, 4);
  std::vector<element> all =
      elements_of(render_temperatures(runs_of(albedos, {"1", "10"}), false, "").svg);
  // Each group's legend sample: its colour, and its mark's shape and fill,
  // which tell the groups apart in grey.
  std::set<std::string> pairs, marks;
  for (const element& m : all) {
    if (m.group != "leyenda" || (m.name != "circle" && m.name != "polygon")) continue;
    bool hollow = m.style.at("fill") == "#fff";
    std::string colour = hollow ? m.style.at("stroke") : m.style.at("fill");
    std::string shape = m.name;
    if (m.name == "polygon") {
      std::vector<double> ys;
      std::istringstream in(m.own.at("points"));
      std::string corner;
      while (in >> corner) ys.push_back(std::stod(corner.substr(corner.find(',') + 1)));
      double mean = 0;
      for (double y : ys) mean += y / static_cast<double>(ys.size());
      std::size_t above = static_cast<std::size_t>(
          std::count_if(ys.begin(), ys.end(), [&](double y) { return y < mean - 0.01; }));
      // Corners, and how many stand above the middle: a triangle pointing
      // up has one, pointing down two; a square two of four, a diamond one.
      shape += std::to_string(ys.size()) + "/" + std::to_string(above);
    }
    EXPECT_GE(contrast(colour, "#fff"), 4.5) << colour;
    std::string look = shape + (hollow ? " hollow" : " filled");
    std::string pair = colour;
    pair += ' ';
    pair += look;
    pairs.insert(pair);
    marks.insert(look);
  }
  EXPECT_EQ(marks.size(), 12u) << ::testing::PrintToString(marks);
  EXPECT_EQ(pairs.size(), 12u);
  std::set<std::string> colours;
  for (const std::string& p : pairs) colours.insert(p.substr(0, p.find(' ')));
  EXPECT_EQ(colours.size(), 12u);
}

}  // namespace
