// The curves.
#include "svg_curves.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace svg {

namespace {

// The points of one run of a curve, thinned without visible change: within
// each half-pixel column only the first, lowest, highest and last points,
// and far below the plot area only the ends of each stretch (the clip hides
// the rest).
std::vector<point> thinned(const std::vector<point>& pts, double bottom) {
  std::vector<point> cols;
  std::size_t i = 0;
  while (i < pts.size()) {
    double col = std::floor((pts[i].x - left) * 2);
    std::size_t j = i + 1, lo = i, hi = i;  // the first point is in its own column
    for (; j < pts.size() && std::floor((pts[j].x - left) * 2) == col; ++j) {
      if (pts[j].y > pts[lo].y) lo = j;
      if (pts[j].y < pts[hi].y) hi = j;
    }
    std::size_t keep[] = {i, std::min(lo, hi), std::max(lo, hi), j - 1};
    for (std::size_t k = 0; k < 4; ++k)
      if (k == 0 || keep[k] != keep[k - 1]) cols.push_back(pts[keep[k]]);
    i = j;
  }
  const double hidden = bottom + 40;
  std::vector<point> out;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    bool deep = cols[k].y > hidden && k > 0 && k + 1 < cols.size() && cols[k - 1].y > hidden &&
                cols[k + 1].y > hidden;
    if (!deep) out.push_back(cols[k]);
  }
  return out;
}

// Does the segment p-q cross or touch the box? Clipped against each edge in
// turn (Liang-Barsky).
bool crosses(point p, point q, const box& b) {
  double t0 = 0, t1 = 1, dx = q.x - p.x, dy = q.y - p.y;
  const double pk[] = {-dx, dx, -dy, dy};
  const double qk[] = {p.x - b.x0, b.x1 - p.x, p.y - b.y0, b.y1 - p.y};
  for (int k = 0; k < 4; ++k) {
    if (pk[k] == 0) {
      if (qk[k] < 0) return false;
      continue;
    }
    double r = qk[k] / pk[k];
    if (pk[k] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

// A curve as runs of points, broken wherever a value is not drawn, unless
// the values around the gap lie within a pixel of each other: a gap that
// narrow could not be seen, and breaking there would only scatter the
// curve into dots.
std::vector<std::vector<point>> curve_runs(const spectrum_table& t, const axes& a, int curve) {
  std::vector<std::vector<point>> runs;
  std::vector<point> run;
  auto flush = [&] {
    if (!run.empty()) runs.push_back(thinned(run, a.bottom));
    run.clear();
  };
  bool gap = false;
  for (const table_row& row : t.rows) {
    double v = flux_of(row, curve);
    if (!usable_wavelength(row.lambda) || !drawable(v)) {
      gap = true;
      continue;
    }
    point p{a.x(row.lambda), a.y(v)};
    if (gap && !run.empty() && p.x - run.back().x >= 1.0) flush();
    gap = false;
    run.push_back(p);
  }
  flush();
  return runs;
}

void draw_curve(svg_writer& w, const std::vector<std::vector<point>>& runs, const curve_ref& ref) {
  std::string id = ref.overlay ? std::to_string(ref.run + 1) + "-" + std::to_string(ref.curve)
                               : std::to_string(ref.curve);
  draw_curve(w, runs, "curva-" + id, stroke_of(ref), colour_of(ref), style[ref.curve].width);
}

void draw_curve(svg_writer& w, const std::vector<std::vector<point>>& runs, const std::string& id,
                const std::string& stroke, const char* colour, double width) {
  w.raw("<g id=\"" + id + "\" fill=\"none\" " + stroke + " stroke-linejoin=\"round\">\n");
  for (const std::vector<point>& run : runs) {
    if (run.size() == 1) {
      w.raw("<circle cx=\"" + num(run[0].x) + "\" cy=\"" + num(run[0].y) + "\" r=\"" + num(width) +
            "\" stroke=\"none\" fill=\"" + colour + "\"/>\n");
      continue;
    }
    std::string last;
    std::size_t in_line = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      std::string p = num(run[i].x) + "," + num(run[i].y);
      if (p == last && i + 1 < run.size()) continue;  // the same spot
      if (in_line == max_polyline_points) {
        w.out.back() = '"';
        w.raw("/>\n");
        in_line = 0;
      }
      if (in_line == 0) {
        w.raw("<polyline points=\"");
        // A continued line starts where the last one ended.
        if (!last.empty()) {
          w.raw(last + " ");
          ++in_line;
        }
      }
      w.raw(p + " ");
      ++in_line;
      last = std::move(p);
    }
    w.out.back() = '"';
    w.raw("/>\n");
  }
  w.raw("</g>\n");
}

std::size_t curve_hits(const box& b, const curve_set& curves, std::size_t limit) {
  std::size_t n = 0;
  for (const auto& runs : curves)
    for (const auto& run : runs) {
      if (run.size() == 1) n += b.contains(run[0]);
      for (std::size_t i = 1; i < run.size(); ++i) n += crosses(run[i - 1], run[i], b);
      if (n >= limit) return n;
    }
  return n;
}

}  // namespace svg
