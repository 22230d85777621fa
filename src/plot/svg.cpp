// The picture: the three curves of a table on log-log axes, as SVG. Every
// label is real text, so that a text-only viewer still reads the axes and
// the legend.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "labels.h"

namespace {

// Every text is at least a fortieth of the image's width: 12 px when the
// picture is shown 480 px wide, as in a column of a report.
constexpr double text_size = image_width / 40.0;
constexpr double title_size = text_size + 4;
// The plot area inside the image: room for the title and the micrometre
// axis above and the flux's labels on the left. Its bottom edge leaves
// room for the metre axis and, under it, the legend (axes::bottom).
constexpr double left = 128, right = 928, top = 128;
constexpr int decades_shown = 20;

// Each curve tells itself apart by its line as well as its hue, so that
// a grey print still shows which is which: the reflected one solid, the
// fast rotator dashed, the slow one dotted and darkest. Each colour, also
// that of the curve's labels, stands at least 4.5:1 against the white.
struct curve_style {
  const char* colour;
  const char* dashes;  // "" for a solid line
  double width;
};
const curve_style style[curve_count] = {
    {"#a65300", "", 3}, {"#c8102e", "14 7", 3}, {"#0b3a82", "0.5 7.5", 4}};
// The stroke of a curve's line, in the legend as in the plot.
std::string stroke_of(int curve) {
  const curve_style& c = style[curve];
  std::string s =
      std::string("stroke=\"") + c.colour + "\" stroke-width=\"" + fixed_text(c.width, 1) + "\"";
  if (*c.dashes)
    s += std::string(" stroke-dasharray=\"") + c.dashes + "\" stroke-linecap=\"round\"";
  return s;
}
const char* colour_of(int curve) { return style[curve].colour; }
// Grey text: notes, and what the picture lacks (5.7:1 against white).
constexpr const char* muted = "#666";
// Longest polyline: parsers limit the length of one attribute.
constexpr std::size_t max_polyline_points = 2000;

struct axes {
  int x0, x1;     // decades of wavelength (m) at the left and right edges
  int y0, y1;     // decades of flux at the bottom and top edges
  double bottom;  // the plot area's bottom edge
  double x(double lambda) const {
    return left + (std::log10(lambda) - x0) / (x1 - x0) * (right - left);
  }
  double y(double flux) const {
    return bottom - (std::log10(flux) - y0) / (y1 - y0) * (bottom - top);
  }
};

struct point {
  double x, y;
};

struct box {
  double x0, y0, x1, y1;
  bool overlaps(const box& b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
  bool contains(point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  bool inside(const box& b) const { return x0 >= b.x0 && x1 <= b.x1 && y0 >= b.y0 && y1 <= b.y1; }
};

// Coordinates to a tenth of a pixel.
std::string num(double v) { return fixed_text(v, 1); }

void escape_into(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// A line of text: its height, and the part of it below the baseline, in
// em, as DejaVu Sans has them (ascenders 0.76, descenders 0.24).
constexpr double line_box = 1, descent = 0.24;
// White round a label's letters, so that a grid line or a curve behind
// them leaves them as readable as on the background.
constexpr const char* halo =
    "stroke=\"#fff\" stroke-width=\"6\" stroke-linejoin=\"round\" paint-order=\"stroke\"";

// Width of a text at a font size, a little over what DejaVu Sans and
// Verdana take: narrow letters, punctuation and the superscripts 0.4 em,
// the widest 0.9, capitals 0.75, any other character 0.64.
double text_width(std::string_view s, double font) {
  constexpr std::string_view narrow = " .,:;'!|()[]/-iljftrIJ";
  constexpr std::string_view wide = "mwMW=+<>%@";
  double em = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xc0) == 0x80) continue;  // the rest of a character
    // The superscripts: ¹ ² ³ (U+00B9, U+00B2, U+00B3) and U+2070 to U+207F.
    auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    bool superscript = (c == 0xc2 && (next == 0xb2 || next == 0xb3 || next == 0xb9)) ||
                       (c == 0xe2 && next == 0x81);
    if (superscript || (c < 0x80 && narrow.find(static_cast<char>(c)) != std::string_view::npos))
      em += 0.4;
    else if (c < 0x80 && wide.find(static_cast<char>(c)) != std::string_view::npos)
      em += 0.9;
    else if (c >= 'A' && c <= 'Z')
      em += 0.75;
    else
      em += 0.64;
  }
  return em * font;
}

// 10 to the power n, with the exponent in superscript characters.
std::string power_of_ten(int n) {
  static const char* const sup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = "10";
  if (n < 0) out += "⁻";
  for (char c : digits) out += sup[c - '0'];
  return out;
}

// Decades between labels, so that labels stay `min_px` apart.
int label_step(double px_per_decade, double min_px) {
  static const int steps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
  for (int s : steps)
    if (px_per_decade * s >= min_px) return s;
  return 1000;
}

bool on_step(int d, int step) { return d % step == 0; }

// Wavelengths from the table's decades; flux from the largest value down
// twenty decades, further where a curve's peak lies lower, never below the
// picture's floor.
axes choose_axes(const spectrum_summary& s, double bottom) {
  axes a{-8, 2, -20, 0, bottom};
  if (s.wavelength_rows > 0) {
    a.x0 = static_cast<int>(std::floor(std::log10(s.lambda_min)));
    a.x1 = static_cast<int>(std::ceil(std::log10(s.lambda_max)));
    if (a.x1 <= a.x0) {
      --a.x0;
      ++a.x1;
    }
  }
  double high = 0, lowest_peak = 0;
  bool any = false;
  for (const curve_summary& c : s.curves) {
    if (c.drawn == 0) continue;
    if (!any || c.peak_flux > high) high = c.peak_flux;
    if (!any || c.peak_flux < lowest_peak) lowest_peak = c.peak_flux;
    any = true;
  }
  if (any) {
    double l = std::log10(high);
    // Four decades under the lowest peak, so that its curve shows its shape.
    int low = static_cast<int>(std::floor(std::log10(lowest_peak))) - 4;
    // Room above the highest peak for its label.
    for (a.y1 = static_cast<int>(std::ceil(l));; ++a.y1) {
      a.y0 = std::max(std::min(a.y1 - decades_shown, low), picture_floor_decade);
      a.y1 = std::max(a.y1, a.y0 + 2);
      if (a.y(high) >= top + (line_box + 0.5) * text_size) break;
    }
  }
  return a;
}

struct svg_writer {
  std::string out;
  void raw(std::string_view s) { out += s; }
  void text(double x, double y, std::string_view s, std::string_view attrs = {}) {
    out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"";
    if (!attrs.empty()) {
      out += ' ';
      out += attrs;
    }
    out += '>';
    escape_into(out, s);
    out += "</text>\n";
  }
  void line(double x1, double y1, double x2, double y2, std::string_view attrs) {
    out += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
           num(y2) + "\" " + std::string(attrs) + "/>\n";
  }
};

void draw_axes(svg_writer& w, const axes& a) {
  const double bottom = a.bottom;
  double xpd = (right - left) / (a.x1 - a.x0);
  double ypd = (bottom - top) / (a.y1 - a.y0);
  // Labels 3.5 em from one to the next across (an em or more between
  // them), 2.5 em upwards.
  int xs = label_step(xpd, 3.5 * text_size), ys = label_step(ypd, 2.5 * text_size);
  w.raw("<g id=\"ejes\">\n");
  w.raw("<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n");
  for (int d = a.x0 + 1; d < a.x1; ++d)
    if (on_step(d, xs)) w.line(left + (d - a.x0) * xpd, top, left + (d - a.x0) * xpd, bottom, "");
  for (int d = a.y0 + 1; d < a.y1; ++d)
    if (on_step(d, ys))
      w.line(left, bottom - (d - a.y0) * ypd, right, bottom - (d - a.y0) * ypd, "");
  w.raw("</g>\n<g stroke=\"#333\" stroke-width=\"1\">\n");
  // A tick each decade where they stay apart, else at the labels only.
  for (int d = a.x0; d <= a.x1; ++d) {
    if (xpd < 4 && !on_step(d, xs)) continue;
    double x = left + (d - a.x0) * xpd, len = on_step(d, xs) ? 6 : 3;
    w.line(x, bottom, x, bottom - len, "");
    w.line(x, top, x, top + len, "");
  }
  for (int d = a.y0; d <= a.y1; ++d) {
    if (ypd < 4 && !on_step(d, ys)) continue;
    double y = bottom - (d - a.y0) * ypd, len = on_step(d, ys) ? 6 : 3;
    w.line(left, y, left + len, y, "");
    w.line(right, y, right - len, y, "");
  }
  w.raw("</g>\n<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(right - left) +
        "\" height=\"" + num(bottom - top) +
        "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1.2\"/>\n");
  w.raw("<g font-size=\"" + num(text_size) + "\" fill=\"#222\">\n");
  for (int d = a.x0; d <= a.x1; ++d) {
    if (!on_step(d, xs)) continue;
    double x = left + (d - a.x0) * xpd;
    w.text(x, bottom + 1.3 * text_size, power_of_ten(d), "text-anchor=\"middle\"");
    w.text(x, top - 0.5 * text_size, power_of_ten(d + 6), "text-anchor=\"middle\"");
  }
  for (int d = a.y0; d <= a.y1; ++d)
    if (on_step(d, ys))
      w.text(left - 0.4 * text_size, bottom - (d - a.y0) * ypd + 0.35 * text_size, power_of_ten(d),
             "text-anchor=\"end\"");
  w.text((left + right) / 2, bottom + 2.75 * text_size, "longitud de onda λ (m)",
         "text-anchor=\"middle\"");
  w.text((left + right) / 2, top - 1.9 * text_size, "longitud de onda λ (µm)",
         "text-anchor=\"middle\"");
  w.text(0, 0, "flujo espectral (W m⁻² m⁻¹)",
         "text-anchor=\"middle\" transform=\"translate(" + num(1.25 * text_size) + " " +
             num((top + bottom) / 2) + ") rotate(-90)\"");
  w.raw("</g>\n</g>\n");
}

// The points of one run of a curve, thinned without visible change: within
// each half-pixel column only the first, lowest, highest and last points,
// and far below the plot area only the ends of each stretch (the clip hides
// the rest).
std::vector<point> thinned(const std::vector<point>& pts, double bottom) {
  std::vector<point> cols;
  std::size_t i = 0;
  while (i < pts.size()) {
    double col = std::floor((pts[i].x - left) * 2);
    std::size_t j = i, lo = i, hi = i;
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

void draw_curve(svg_writer& w, const std::vector<std::vector<point>>& runs, int curve) {
  w.raw("<g id=\"curva-" + std::to_string(curve) + "\" fill=\"none\" " + stroke_of(curve) +
        " stroke-linejoin=\"round\">\n");
  for (const std::vector<point>& run : runs) {
    if (run.size() == 1) {
      w.raw("<circle cx=\"" + num(run[0].x) + "\" cy=\"" + num(run[0].y) + "\" r=\"" +
            num(style[curve].width) + "\" stroke=\"none\" fill=\"" + colour_of(curve) + "\"/>\n");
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

using curve_set = std::vector<std::vector<std::vector<point>>>;

// How many stretches of the curves (segments, and lone points) meet the
// box, counting no further than `limit`.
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

// A peak or a crossing to mark and label.
struct mark {
  point p;
  int curve;
  bool crossing;
  std::string label;
  double prefer;  // direction of the label, degrees counterclockwise from east
};

// A peak's dot and a crossing's square reach this far from their point.
constexpr double mark_radius = 6;

box mark_box(const mark& m, double r) { return {m.p.x - r, m.p.y - r, m.p.x + r, m.p.y + r}; }

double distance(const box& b, point p) {
  double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1});
  double dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
  return std::hypot(dx, dy);
}

// Marks where they fit inside the plot area (a peak on the bottom edge is
// below the picture). The two emitted curves lie close together:
// the slow rotator's labels (warmer: higher, at shorter wavelengths) go up
// left, the fast one's down right.
std::vector<mark> collect_marks(const spectrum_summary& s, const axes& a) {
  std::vector<mark> marks;
  // A mark on the first or last row is drawn its radius in from the frame.
  auto inside = [&a](point& p) {
    p.x = std::clamp(p.x, left + mark_radius, right - mark_radius);
    return p.y >= top + mark_radius && p.y <= a.bottom - mark_radius;
  };
  const double prefer[curve_count] = {90, -45, 135};
  for (int c = 0; c < curve_count; ++c) {
    const curve_summary& cs = s.curves[static_cast<std::size_t>(c)];
    if (cs.drawn == 0) continue;
    point p{a.x(cs.peak_lambda), a.y(cs.peak_flux)};
    if (inside(p))
      marks.push_back({p, c, false, "pico " + micrometres(cs.peak_lambda, 3) + " µm", prefer[c]});
  }
  for (int k = 0; k < 2; ++k) {
    const crossing& x = s.crossings[static_cast<std::size_t>(k)];
    if (x.kind != crossing_kind::found) continue;
    point p{a.x(x.lambda), a.y(x.flux)};
    if (inside(p))
      marks.push_back({p, curve_fast + k, true, "cruce " + micrometres(x.lambda, 3) + " µm",
                       k == 0 ? -20.0 : 160.0});
  }
  return marks;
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
      w.line(
          m.p.x, m.p.y, lx, ly,
          std::string("class=\"guia\" stroke=\"") + colour_of(m.curve) + "\" stroke-width=\"1.5\"");
    }
    std::string_view anchor = chosen->anchor;
    double x = anchor == "start" ? b.x0 : anchor == "end" ? b.x1 : (b.x0 + b.x1) / 2;
    w.text(x, b.y1 - descent * text_size, m.label,
           std::string("text-anchor=\"") + chosen->anchor + "\" fill=\"" + colour_of(m.curve) +
               "\" " + halo);
  }
};

struct legend_entry {
  std::string name, note;
  int curve;
  bool shown;  // drawn and within the picture
};

std::vector<legend_entry> legend_entries(const spectrum_table& t, const spectrum_summary& s) {
  std::vector<legend_entry> entries;
  for (int c = 0; c < curve_count; ++c) {
    const curve_summary& cs = s.curves[static_cast<std::size_t>(c)];
    std::string name = curve_name(c);
    if (c != curve_reflected)
      name += " (T = " + temperature_text(c == curve_fast ? t.t_fast : t.t_slow) + " K)";
    legend_entry e{name, "", c, true};
    if (cs.drawn == 0) {
      e.name += ": sin curva";
      e.note = missing_reason(cs, s.rows);
      e.shown = false;
    } else if (below_picture(cs)) {
      e.name += ": fuera del gráfico";
      e.note = "todos sus valores por debajo de 1e-98";
      e.shown = false;
    }
    entries.push_back(e);
  }
  return entries;
}

// The legend, under the metre axis: its entries side by side, a row
// after another where they do not fit, each its line sample, its name
// and, below that, any note. Lengths in em.
constexpr double legend_pad = 0.5, legend_sample = 2, legend_gap = 0.4, legend_apart = 1.2,
                 legend_line = 1.4;

struct legend_layout {
  struct placed {
    const legend_entry* entry;
    double x, y;  // the sample's left end and the name's baseline, from the box's corner
  };
  std::vector<placed> entries;
  double width = 0, height = 0;
};

legend_layout lay_out_legend(const std::vector<legend_entry>& entries) {
  const double em = text_size, room = right - left - 2 * legend_pad * em;
  legend_layout l;
  double x = 0, row_top = 0, row_lines = 0;
  for (const legend_entry& e : entries) {
    double w = (legend_sample + legend_gap) * em +
               std::max(text_width(e.name, em), text_width(e.note, em));
    double lines = e.note.empty() ? 1 : 2;
    if (x > 0 && x + w > room) {
      row_top += row_lines * legend_line * em;
      x = row_lines = 0;
    }
    l.entries.push_back(
        {&e, legend_pad * em + x, legend_pad * em + row_top + (legend_line - descent - 0.2) * em});
    l.width = std::max(l.width, x + w);
    x += w + legend_apart * em;
    row_lines = std::max(row_lines, lines);
  }
  l.width = std::min(l.width, room) + 2 * legend_pad * em;
  l.height = row_top + row_lines * legend_line * em + 2 * legend_pad * em - 0.2 * em;
  return l;
}

// Under the plot, centred on it; on white, as the rest of the text.
void draw_legend(svg_writer& w, const legend_layout& l, double y0) {
  const double em = text_size, x0 = (left + right - l.width) / 2;
  w.raw("<g id=\"leyenda\" font-size=\"" + num(em) + "\">\n");
  w.raw("<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(l.width) +
        "\" height=\"" + num(l.height) + "\" fill=\"#fff\" stroke=\"#999\"/>\n");
  for (const legend_layout::placed& p : l.entries) {
    const legend_entry& e = *p.entry;
    double x = x0 + p.x, y = y0 + p.y;
    std::string stroke = e.shown ? stroke_of(e.curve)
                                 : "stroke=\"#aaa\" stroke-width=\"2\" stroke-dasharray=\"3 3\"";
    w.line(x, y - 0.3 * em, x + legend_sample * em, y - 0.3 * em, stroke);
    double tx = x + (legend_sample + legend_gap) * em;
    w.text(tx, y, e.name, std::string("fill=\"") + (e.shown ? "#222" : muted) + "\"");
    if (!e.note.empty())
      w.text(tx, y + legend_line * em, e.note,
             std::string("font-style=\"italic\" fill=\"") + muted + "\"");
  }
  w.raw("</g>\n");
}

void draw_marks(svg_writer& w, const std::vector<mark>& marks, const axes& a,
                const curve_set& curves) {
  w.raw("<g id=\"marcas\" font-size=\"" + num(text_size) + "\">\n");
  for (const mark& m : marks) {
    if (m.crossing) {
      if (m.p.y + 5 < a.bottom)
        w.line(m.p.x, m.p.y + 5, m.p.x, a.bottom,
               std::string("stroke=\"") + colour_of(m.curve) +
                   "\" stroke-width=\"1.5\" stroke-dasharray=\"4 4\"");
      w.raw("<rect x=\"" + num(m.p.x - mark_radius + 1) + "\" y=\"" + num(m.p.y - mark_radius + 1) +
            "\" width=\"" + num(2 * mark_radius - 2) + "\" height=\"" + num(2 * mark_radius - 2) +
            "\" fill=\"#fff\" stroke=\"" + colour_of(m.curve) + "\" stroke-width=\"2.5\"/>\n");
    } else {
      w.raw("<circle cx=\"" + num(m.p.x) + "\" cy=\"" + num(m.p.y) + "\" r=\"" + num(mark_radius) +
            "\" fill=\"" + colour_of(m.curve) + "\" stroke=\"#fff\" stroke-width=\"1.5\"/>\n");
    }
  }
  label_placer placer{curves, marks, {left + 2, top + 2, right - 2, a.bottom - 2}, {}};
  for (std::size_t i = 0; i < marks.size(); ++i) placer.place(w, i);
  w.raw("</g>\n");
}

// A table cut short and drawn all the same (--partial) says so, left of
// the title.
void draw_cut_notice(svg_writer& w, const spectrum_table& t) {
  if (t.end == table_end::whole) return;
  w.raw("<g id=\"aviso\" fill=\"#b00000\">\n");
  w.text(12, 20, "Tabla incompleta (--partial)", "font-size=\"13\" font-weight=\"bold\"");
  w.text(12, 36,
         t.rows.empty() ? std::string("ninguna fila entera")
                        : "última fila entera: " + std::to_string(t.rows.size()) +
                              ", λ = " + wavelength_text(t.rows.back().lambda, 4),
         "font-size=\"11\"");
  w.raw("</g>\n");
}

}  // namespace

std::string render_svg(const spectrum_table& t, const spectrum_summary& s,
                       std::string_view description) {
  std::vector<legend_entry> entries = legend_entries(t, s);
  legend_layout legend = lay_out_legend(entries);
  // Under the plot: the metre axis, then the legend.
  const double legend_top = image_height - 0.3 * text_size - legend.height;
  axes a = choose_axes(s, legend_top - 3.2 * text_size);
  curve_set curves;
  for (int c = 0; c < curve_count; ++c) curves.push_back(curve_runs(t, a, c));
  std::vector<mark> marks = collect_marks(s, a);

  svg_writer w;
  w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  w.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(image_width) +
        "\" height=\"" + std::to_string(image_height) + "\" viewBox=\"0 0 " +
        std::to_string(image_width) + " " + std::to_string(image_height) +
        "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" role=\"img\" "
        "aria-labelledby=\"titulo descripcion\">\n");
  // The title names the run, as the table's own numbers tell it.
  std::string title = "Flujo espectral reflejado y emitido: " + run_text(s);
  w.raw("<title id=\"titulo\">");
  escape_into(w.out, title);
  w.raw("</title>\n<desc id=\"descripcion\">");
  escape_into(w.out, description);
  w.raw("</desc>\n");
  w.raw("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  w.raw("<defs><clipPath id=\"area\"><rect x=\"" + num(left) + "\" y=\"" + num(top) +
        "\" width=\"" + num(right - left) + "\" height=\"" + num(a.bottom - top) +
        "\"/></clipPath></defs>\n");
  // Smaller where a long reason would not fit across the image, but never
  // below the smallest text of the picture.
  double title_font = std::clamp(title_size * (image_width - 40) / text_width(title, title_size),
                                 text_size, title_size);
  w.text(image_width / 2.0, 1.4 * title_size, title,
         "font-size=\"" + num(title_font) +
             "\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#222\"");
  draw_cut_notice(w, t);
  draw_axes(w, a);
  w.raw("<g clip-path=\"url(#area)\">\n");
  for (int c = 0; c < curve_count; ++c) draw_curve(w, curves[static_cast<std::size_t>(c)], c);
  w.raw("</g>\n");
  draw_marks(w, marks, a, curves);
  if (std::none_of(entries.begin(), entries.end(), [](const legend_entry& e) { return e.shown; }))
    w.text((left + right) / 2, (top + a.bottom) / 2 + 40,
           "Sin datos representables: ninguna curva en el gráfico",
           "font-size=\"" + num(text_size) + "\" text-anchor=\"middle\" fill=\"" + muted + "\"");
  draw_legend(w, legend, legend_top);
  w.raw("</svg>\n");
  return w.out;
}
