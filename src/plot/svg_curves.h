// The curves: a table's values as runs of points on the axes, thinned
// without visible change and broken where a value is not drawn, written as
// polylines; and how many stretches of them a box meets, for placing
// labels clear of them.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis.h"
#include "svg_axes.h"
#include "svg_text.h"

namespace svg {

struct point {
  double x, y;
};

struct box {
  double x0, y0, x1, y1;
  bool overlaps(const box& b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
  bool contains(point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  bool inside(const box& b) const { return x0 >= b.x0 && x1 <= b.x1 && y0 >= b.y0 && y1 <= b.y1; }
};

// Longest polyline: parsers limit the length of one attribute.
constexpr std::size_t max_polyline_points = 2000;

// A curve as runs of points, broken wherever a value is not drawn.
std::vector<std::vector<point>> curve_runs(const spectrum_table& t, const axes& a, int curve);

// A curve's group is curva-C for the one run, curva-R-C (R from 1) for
// each of several.
void draw_curve(svg_writer& w, const std::vector<std::vector<point>>& runs, const curve_ref& ref);

using curve_set = std::vector<std::vector<std::vector<point>>>;

// How many stretches of the curves (segments, and lone points) meet the
// box, counting no further than `limit`.
std::size_t curve_hits(const box& b, const curve_set& curves, std::size_t limit);

}  // namespace svg
