// Label placement.
#include "svg_labels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "labels.h"

namespace svg {

namespace {

const char* label_colour(const mark& m) { return m.colour ? m.colour : colour_of(m.ref); }

box mark_box(const mark& m, double r) { return {m.p.x - r, m.p.y - r, m.p.x + r, m.p.y + r}; }

double distance(const box& b, point p) {
  double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1});
  double dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
  return std::hypot(dx, dy);
}

// Places each label near its mark, trying spots around it from the
// direction asked for outwards: first where it overlaps nothing (labels,
// marks, the curves' strokes) and is nearer its own mark than any other,
// then letting it cross curves (a white halo keeps its letters clear of
// them), then letting it sit nearer another mark (a leader line then ties
// it to its own). It never covers a mark unless no spot at all is left,
// and it stays in the plot area; the legend is outside it.
struct label_placer {
  const curve_set& curves;
  const std::vector<mark>& marks;
  box inner;  // the plot area, a little inside its frame
  std::vector<box> labels;

  void place(svg_writer& w, std::size_t index) {
    const mark& m = marks[index];
    double width = text_width(m.label, text_size), height = line_box * text_size;
    // A spot's label is set from the box's side that faces the mark: what
    // the estimate of its width takes too much is left on the far side.
    struct spot {
      box b;
      double order;
      const char* anchor;
    };
    std::vector<spot> spots;
    for (int ring = 0; ring < 12; ++ring) {
      double r = 10 + 14.0 * ring;
      for (int k = 0; k < 8; ++k) {
        double angle = 45.0 * k;
        double diff = std::fabs(std::remainder(angle - m.prefer, 360.0));
        double c = std::cos(angle * std::numbers::pi / 180),
               sn = std::sin(angle * std::numbers::pi / 180);
        // The label's box touches the circle of radius r around the mark,
        // on the side the angle points to.
        double cx = m.p.x + r * c, cy = m.p.y - r * sn;
        double x0 = c > 0.3 ? cx : c < -0.3 ? cx - width : cx - width / 2;
        double y0 = sn > 0.3 ? cy - height : sn < -0.3 ? cy : cy - height / 2;
        const char* anchor = c > 0.3 ? "start" : c < -0.3 ? "end" : "middle";
        spots.push_back({{x0, y0, x0 + width, y0 + height}, ring * 1000 + diff, anchor});
      }
    }
    std::stable_sort(spots.begin(), spots.end(),
                     [](const spot& a, const spot& b) { return a.order < b.order; });
    auto clear = [&](const box& b) {
      if (!b.inside(inner)) return false;
      for (const mark& o : marks)
        if (b.overlaps(mark_box(o, mark_radius + 1))) return false;
      return true;
    };
    auto apart = [&](const box& b) {
      return std::none_of(labels.begin(), labels.end(),
                          [&](const box& t) { return t.overlaps(b); });
    };
    auto nearest_own = [&](const box& b) {
      double own = distance(b, m.p);
      for (std::size_t j = 0; j < marks.size(); ++j)
        if (j != index && distance(b, marks[j].p) <= own) return false;
      return true;
    };
    const spot* chosen = nullptr;
    for (int level = 0; level < 4 && !chosen; ++level)
      for (const spot& sp : spots) {
        const box& b = sp.b;
        if (!clear(b)) continue;
        if (level < 3 && !apart(b)) continue;
        if (level < 2 && !nearest_own(b)) continue;
        // Clear of the curves' strokes too, not only of their middles.
        if (level < 1 && curve_hits({b.x0 - 3, b.y0 - 3, b.x1 + 3, b.y1 + 3}, curves, 1) > 0)
          continue;
        chosen = &sp;
        break;
      }
    if (!chosen) chosen = &spots.front();
    box b = chosen->b;
    // Kept inside the plot area even when nothing else could be kept.
    double shift_x = std::max(0.0, inner.x0 - b.x0) - std::max(0.0, b.x1 - inner.x1);
    double shift_y = std::max(0.0, inner.y0 - b.y0) - std::max(0.0, b.y1 - inner.y1);
    b = {b.x0 + shift_x, b.y0 + shift_y, b.x1 + shift_x, b.y1 + shift_y};
    labels.push_back(b);
    if (distance(b, m.p) > 12 || !nearest_own(b)) {
      // A leader from the mark to the nearest point of the label.
      double lx = std::clamp(m.p.x, b.x0, b.x1), ly = std::clamp(m.p.y, b.y0, b.y1);
      w.line(m.p.x, m.p.y, lx, ly,
             std::string("class=\"guia\" stroke=\"") + label_colour(m) + "\" stroke-width=\"1.5\"");
    }
    std::string_view anchor = chosen->anchor;
    double x = anchor == "start" ? b.x0 : anchor == "end" ? b.x1 : (b.x0 + b.x1) / 2;
    w.text(x, b.y1 - descent * text_size, m.label,
           std::string("text-anchor=\"") + chosen->anchor + "\" fill=\"" + label_colour(m) + "\" " +
               halo);
  }
};

}  // namespace

void draw_peak_mark(svg_writer& w, point p, const char* colour) {
  w.raw("<circle cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"" + num(mark_radius) +
        "\" fill=\"" + colour + "\" stroke=\"#fff\" stroke-width=\"1.5\"/>\n");
}
void draw_crossing_mark(svg_writer& w, point p, const char* colour) {
  w.raw("<rect x=\"" + num(p.x - mark_radius + 1) + "\" y=\"" + num(p.y - mark_radius + 1) +
        "\" width=\"" + num(2 * mark_radius - 2) + "\" height=\"" + num(2 * mark_radius - 2) +
        "\" fill=\"#fff\" stroke=\"" + colour + "\" stroke-width=\"2.5\"/>\n");
}

void place_labels(svg_writer& w, const std::vector<mark>& marks, const curve_set& curves,
                  const box& inner) {
  label_placer placer{curves, marks, inner, {}};
  for (std::size_t i = 0; i < marks.size(); ++i) placer.place(w, i);
}

void draw_observed_mark(svg_writer& w, point p) {
  // Five points, 7 px out and 3 px in.
  std::string pts;
  for (int k = 0; k < 10; ++k) {
    double r = k % 2 == 0 ? 7.5 : 3.2, a = std::numbers::pi / 2 + k * std::numbers::pi / 5;
    pts += num(p.x + r * std::cos(a)) + "," + num(p.y - r * std::sin(a)) + (k < 9 ? " " : "");
  }
  w.raw("<polygon class=\"observada\" points=\"" + pts +
        "\" fill=\"#222\" stroke=\"#fff\" stroke-width=\"1\"/>\n");
}

void draw_group_mark(svg_writer& w, point p, std::size_t k) {
  const char* colour = group_colours[k % group_count];
  bool hollow = (k / 6) % 2 == 1;
  std::string paint =
      hollow ? std::string("fill=\"#fff\" stroke=\"") + colour + "\" stroke-width=\"2\""
             : std::string("fill=\"") + colour + "\" stroke=\"#fff\" stroke-width=\"1\"";
  constexpr double r = 5.5;
  auto polygon = [&](std::initializer_list<point> corners) {
    std::string pts;
    for (point c : corners) pts += num(p.x + c.x * r) + "," + num(p.y + c.y * r) + " ";
    pts.pop_back();
    w.raw("<polygon points=\"" + pts + "\" " + paint + "/>\n");
  };
  switch (k % 6) {
    case 0:
      w.raw("<circle cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"" + num(r) + "\" " +
            paint + "/>\n");
      break;
    case 1: polygon({{-0.9, -0.9}, {0.9, -0.9}, {0.9, 0.9}, {-0.9, 0.9}}); break;
    case 2: polygon({{0, -1.15}, {1.05, 0.7}, {-1.05, 0.7}}); break;
    case 3: polygon({{0, -1.2}, {1.2, 0}, {0, 1.2}, {-1.2, 0}}); break;
    case 4: polygon({{0, 1.15}, {1.05, -0.7}, {-1.05, -0.7}}); break;
    default: polygon({{1, 0}, {0.5, -0.87}, {-0.5, -0.87}, {-1, 0}, {-0.5, 0.87}, {0.5, 0.87}});
  }
}

// The two emitted curves lie close together: the slow rotator's labels
// (warmer: higher, at shorter wavelengths) go up left, the fast one's down
// right.
void collect_marks(std::vector<mark>& marks, const spectrum_summary& s, const axes& a,
                   std::size_t run, bool overlay) {
  // A mark on the first or last row is drawn its radius in from the frame.
  auto inside = [&a](point& p) {
    p.x = std::clamp(p.x, left + mark_radius, right - mark_radius);
    return p.y >= top + mark_radius && p.y <= a.bottom - mark_radius;
  };
  const double prefer[curve_count] = {90, -45, 135};
  for (int c = overlay ? curve_fast : curve_reflected; c < curve_count; ++c) {
    const curve_summary& cs = s.curves[static_cast<std::size_t>(c)];
    if (cs.drawn == 0) continue;
    point p{a.x(peak_mark_lambda(cs)), a.y(peak_mark_flux(cs))};
    if (inside(p))
      marks.push_back({p, {run, c, overlay}, false, peak_label(cs, mark_digits), prefer[c]});
  }
  for (int k = 0; k < 2; ++k) {
    const crossing& x = s.crossings[static_cast<std::size_t>(k)];
    if (x.kind != crossing_kind::found) continue;
    point p{a.x(x.lambda), a.y(x.flux)};
    if (inside(p))
      marks.push_back({p,
                       {run, curve_fast + k, overlay},
                       true,
                       "cruce " + wavelength_text(x.lambda, mark_digits),
                       k == 0 ? -20.0 : 160.0});
  }
}

void draw_marks(svg_writer& w, const std::vector<mark>& marks, const axes& a,
                const curve_set& curves, bool labelled) {
  w.raw("<g id=\"marcas\" font-size=\"" + num(text_size) + "\">\n");
  for (const mark& m : marks) {
    if (m.crossing) {
      if (m.p.y + 5 < a.bottom)
        w.line(m.p.x, m.p.y + 5, m.p.x, a.bottom,
               std::string("stroke=\"") + colour_of(m.ref) +
                   "\" stroke-width=\"1.5\" stroke-dasharray=\"4 4\"");
      draw_crossing_mark(w, m.p, colour_of(m.ref));
    } else {
      draw_peak_mark(w, m.p, colour_of(m.ref));
    }
  }
  if (labelled) place_labels(w, marks, curves, {left + 2, top + 2, right - 2, a.bottom - 2});
  w.raw("</g>\n");
}

}  // namespace svg
