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
// With several runs the line still tells the curve, and the colour tells
// the run.
struct curve_style {
  const char* colour;
  const char* dashes;  // "" for a solid line
  double width;
};
const curve_style style[curve_count] = {
    {"#a65300", "", 3}, {"#c8102e", "14 7", 3}, {"#0b3a82", "0.5 7.5", 4}};
// One hue per run, each at least 5.4:1 against the white; past eight they
// come round again, and the legend tells the runs apart.
const char* const run_colours[] = {"#0b3a82", "#c8102e", "#1a7431", "#7b2cbf",
                                   "#a65300", "#00737a", "#b0127a", "#6b6b00"};
constexpr std::size_t run_colour_count = std::size(run_colours);

// Which curve of which run, and so its stroke.
struct curve_ref {
  std::size_t run;
  int curve;
  bool overlay;  // one of several runs
};
const char* colour_of(const curve_ref& r) {
  return r.overlay ? run_colours[r.run % run_colour_count] : style[r.curve].colour;
}
std::string stroke_text(const char* colour, int curve) {
  const curve_style& c = style[curve];
  std::string s =
      std::string("stroke=\"") + colour + "\" stroke-width=\"" + fixed_text(c.width, 1) + "\"";
  if (*c.dashes)
    s += std::string(" stroke-dasharray=\"") + c.dashes + "\" stroke-linecap=\"round\"";
  return s;
}
// The stroke of a curve's line, in the legend as in the plot.
std::string stroke_of(const curve_ref& r) { return stroke_text(colour_of(r), r.curve); }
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

// Wavelengths from the tables' decades; flux from the largest value down
// twenty decades, further where a curve's peak lies lower, never below the
// picture's floor. Several runs share one pair of axes that holds them all.
axes choose_axes(const std::vector<const spectrum_summary*>& runs, double bottom) {
  axes a{-8, 2, -20, 0, bottom};
  bool any_lambda = false;
  double lambda_min = 0, lambda_max = 0;
  for (const spectrum_summary* s : runs) {
    if (s->wavelength_rows == 0) continue;
    lambda_min = any_lambda ? std::min(lambda_min, s->lambda_min) : s->lambda_min;
    lambda_max = any_lambda ? std::max(lambda_max, s->lambda_max) : s->lambda_max;
    any_lambda = true;
  }
  if (any_lambda) {
    a.x0 = static_cast<int>(std::floor(std::log10(lambda_min)));
    a.x1 = static_cast<int>(std::ceil(std::log10(lambda_max)));
    if (a.x1 <= a.x0) {
      --a.x0;
      ++a.x1;
    }
  }
  double high = 0, lowest_peak = 0;
  bool any = false;
  for (const spectrum_summary* s : runs)
    for (const curve_summary& c : s->curves) {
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

// A curve's group is curva-C for the one run, curva-R-C (R from 1) for
// each of several.
void draw_curve(svg_writer& w, const std::vector<std::vector<point>>& runs, const curve_ref& ref) {
  std::string id = ref.overlay ? std::to_string(ref.run + 1) + "-" + std::to_string(ref.curve)
                               : std::to_string(ref.curve);
  w.raw("<g id=\"curva-" + id + "\" fill=\"none\" " + stroke_of(ref) +
        " stroke-linejoin=\"round\">\n");
  for (const std::vector<point>& run : runs) {
    if (run.size() == 1) {
      w.raw("<circle cx=\"" + num(run[0].x) + "\" cy=\"" + num(run[0].y) + "\" r=\"" +
            num(style[ref.curve].width) + "\" stroke=\"none\" fill=\"" + colour_of(ref) + "\"/>\n");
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
  curve_ref ref;
  bool crossing;
  std::string label;
  double prefer;  // direction of the label, degrees counterclockwise from east
};

// A peak's dot and a crossing's square reach this far from their point.
constexpr double mark_radius = 6;
// The labels' wavelengths, in the summary's digits.
constexpr int mark_digits = 4;

// A peak is a dot, a crossing a square, in the curve's colour.
void draw_peak_mark(svg_writer& w, point p, const char* colour) {
  w.raw("<circle cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"" + num(mark_radius) +
        "\" fill=\"" + colour + "\" stroke=\"#fff\" stroke-width=\"1.5\"/>\n");
}
void draw_crossing_mark(svg_writer& w, point p, const char* colour) {
  w.raw("<rect x=\"" + num(p.x - mark_radius + 1) + "\" y=\"" + num(p.y - mark_radius + 1) +
        "\" width=\"" + num(2 * mark_radius - 2) + "\" height=\"" + num(2 * mark_radius - 2) +
        "\" fill=\"#fff\" stroke=\"" + colour + "\" stroke-width=\"2.5\"/>\n");
}

box mark_box(const mark& m, double r) { return {m.p.x - r, m.p.y - r, m.p.x + r, m.p.y + r}; }

double distance(const box& b, point p) {
  double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1});
  double dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
  return std::hypot(dx, dy);
}

// Marks where they fit inside the plot area (a peak on the bottom edge is
// below the picture), labelled as the summary gives them. The two emitted
// curves lie close together: the slow rotator's labels (warmer: higher, at
// shorter wavelengths) go up left, the fast one's down right. Of several
// runs, the reflected peaks are left out: each is the Sun's, at one
// wavelength for every run.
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
    point p{a.x(cs.peak_lambda), a.y(cs.peak_flux)};
    if (inside(p))
      marks.push_back({p,
                       {run, c, overlay},
                       false,
                       "pico " + wavelength_text(cs.peak_lambda, mark_digits),
                       prefer[c]});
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
          std::string("class=\"guia\" stroke=\"") + colour_of(m.ref) + "\" stroke-width=\"1.5\"");
    }
    std::string_view anchor = chosen->anchor;
    double x = anchor == "start" ? b.x0 : anchor == "end" ? b.x1 : (b.x0 + b.x1) / 2;
    w.text(x, b.y1 - descent * text_size, m.label,
           std::string("text-anchor=\"") + chosen->anchor + "\" fill=\"" + colour_of(m.ref) +
               "\" " + halo);
  }
};

// A line of the legend: a sample of a curve's line (or none), a name and,
// below it, notes.
struct legend_note {
  std::string text;
  const char* fill;
};
enum class sample_kind { line, dot, square };
struct legend_entry {
  std::string name;
  std::vector<legend_note> notes;
  std::string stroke;  // the sample line's; empty for an entry without a sample
  const char* fill = "#222";
  bool new_row = false;  // starts a row of its own
  sample_kind sample = sample_kind::line;
};

// The line of a curve that is not in the picture.
constexpr const char* absent_stroke = "stroke=\"#aaa\" stroke-width=\"2\" stroke-dasharray=\"3 3\"";
// A table cut short and drawn all the same (--partial) says so in red,
// 7.3:1 against the white.
constexpr const char* alarm = "#b00000";

std::string last_whole_row(const spectrum_table& t) {
  return t.rows.empty() ? std::string("ninguna fila entera")
                        : "última fila entera: " + std::to_string(t.rows.size()) +
                              ", λ = " + wavelength_text(t.rows.back().lambda, mark_digits);
}

// Why a curve is not drawn, if it is not: "sin curva" or "fuera del gráfico".
const char* absence(const curve_summary& c) {
  if (c.drawn == 0) return "sin curva";
  if (below_picture(c)) return "fuera del gráfico";
  return nullptr;
}

// One run: each curve its own entry, with its temperature, and the reason
// for any curve that is not drawn.
std::vector<legend_entry> legend_entries(const spectrum_table& t, const spectrum_summary& s) {
  std::vector<legend_entry> entries;
  if (t.end != table_end::whole)
    entries.push_back({"Tabla incompleta (--partial)", {{last_whole_row(t), alarm}}, "", alarm});
  for (int c = 0; c < curve_count; ++c) {
    const curve_summary& cs = s.curves[static_cast<std::size_t>(c)];
    std::string name = curve_name(c);
    if (c != curve_reflected)
      name += " (T = " + temperature_text(c == curve_fast ? t.t_fast : t.t_slow) + " K)";
    legend_entry e{name, {}, stroke_of({0, c, false})};
    e.new_row = c == 0 && !entries.empty();
    if (const char* why = absence(cs)) {
      e.name += std::string(": ") + why;
      e.notes.push_back(
          {cs.drawn == 0 ? missing_reason(cs, s.rows) : "todos sus valores por debajo de 1e-98",
           muted});
      e.stroke = absent_stroke;
      e.fill = muted;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

// What a marked run's legend entry says of one rotator's curve: where the
// marks stand, as the summary gives them.
std::string marks_note(const spectrum_summary& s, int curve) {
  std::string out =
      std::string(curve == curve_fast ? "rápido" : "lento") + ": pico " +
      wavelength_text(s.curves[static_cast<std::size_t>(curve)].peak_lambda, mark_digits);
  const crossing& x = s.crossings[static_cast<std::size_t>(curve - curve_fast)];
  switch (x.kind) {
    case crossing_kind::found: return out + ", cruce " + wavelength_text(x.lambda, mark_digits);
    case crossing_kind::from_start:
      return out + ", cruce ≤ " + wavelength_text(x.lambda, mark_digits);
    case crossing_kind::never: return out + ", sin cruce";
    default: return out;
  }
}

// Several runs: each run an entry in its colour, named by the run the
// table tells (or by its file, when it tells none), with the curves it
// lacks and, when the runs are few enough to be marked, the marks'
// wavelengths, which would crowd the plot as labels; then the lines and
// marks that tell the curves apart.
std::vector<legend_entry> overlay_entries(const std::vector<named_run>& runs) {
  static const char* const short_name[curve_count] = {"reflejada", "rápido", "lento"};
  const bool marked = runs.size() <= marked_runs;
  std::vector<legend_entry> entries;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const spectrum_table& t = *runs[r].table;
    const spectrum_summary& s = *runs[r].summary;
    legend_entry e;
    e.name =
        s.run.kind == run_kind::found ? run_text(s) : runs[r].file + " (sin albedo ni distancia)";
    e.stroke =
        std::string("stroke=\"") + run_colours[r % run_colour_count] + "\" stroke-width=\"4.0\"";
    e.new_row = true;
    std::string lacking[2];  // without a curve; outside the picture
    bool any = false;
    for (int c = 0; c < curve_count; ++c) {
      const curve_summary& cs = s.curves[static_cast<std::size_t>(c)];
      if (!absence(cs)) {
        any = true;
        if (marked && c != curve_reflected) e.notes.push_back({marks_note(s, c), "#222"});
        continue;
      }
      std::string& list = lacking[cs.drawn == 0 ? 0 : 1];
      list += (list.empty() ? "" : ", ") + std::string(short_name[c]);
    }
    if (!any) {
      e.stroke = absent_stroke;
      e.fill = muted;
    }
    if (!lacking[0].empty()) e.notes.push_back({"sin curva: " + lacking[0], muted});
    if (!lacking[1].empty()) e.notes.push_back({"fuera del gráfico: " + lacking[1], muted});
    if (t.end != table_end::whole)
      e.notes.push_back({"tabla incompleta (--partial), " + last_whole_row(t), alarm});
    entries.push_back(std::move(e));
  }
  static const char* const key_name[curve_count] = {"reflejada", "rotador rápido", "rotador lento"};
  for (int c = 0; c < curve_count; ++c) {
    legend_entry e{key_name[c], {}, stroke_text("#333", c)};
    e.new_row = c == 0;
    entries.push_back(std::move(e));
  }
  if (marked) {
    legend_entry peak{"pico", {}, "stroke=\"#333\""}, cross{"cruce", {}, "stroke=\"#333\""};
    peak.sample = sample_kind::dot;
    cross.sample = sample_kind::square;
    entries.push_back(std::move(peak));
    entries.push_back(std::move(cross));
  }
  return entries;
}

// The legend, under the metre axis: its entries side by side, a row
// after another where they do not fit, each its line sample, its name
// and, below that, its notes. Lengths in em.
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
    double text = text_width(e.name, em);
    for (const legend_note& n : e.notes) text = std::max(text, text_width(n.text, em));
    double w = (e.stroke.empty() ? 0 : (legend_sample + legend_gap) * em) + text;
    double lines = 1.0 + static_cast<double>(e.notes.size());
    if (x > 0 && (e.new_row || x + w > room)) {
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
    double x = x0 + p.x, y = y0 + p.y, tx = x;
    if (!e.stroke.empty()) {
      double cx = x + legend_sample * em / 2, cy = y - 0.3 * em;
      switch (e.sample) {
        case sample_kind::line: w.line(x, cy, x + legend_sample * em, cy, e.stroke); break;
        case sample_kind::dot: draw_peak_mark(w, {cx, cy}, "#333"); break;
        case sample_kind::square: draw_crossing_mark(w, {cx, cy}, "#333"); break;
      }
      tx += (legend_sample + legend_gap) * em;
    }
    w.text(tx, y, e.name, std::string("fill=\"") + e.fill + "\"");
    for (const legend_note& n : e.notes) {
      y += legend_line * em;
      w.text(tx, y, n.text, std::string("font-style=\"italic\" fill=\"") + n.fill + "\"");
    }
  }
  w.raw("</g>\n");
}

// Marks of several runs go unlabelled: the legend gives their wavelengths.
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
  if (labelled) {
    label_placer placer{curves, marks, {left + 2, top + 2, right - 2, a.bottom - 2}, {}};
    for (std::size_t i = 0; i < marks.size(); ++i) placer.place(w, i);
  }
  w.raw("</g>\n");
}

// The picture's root, its title and description for readers without it,
// and the white it stands on.
void begin_picture(svg_writer& w, int height, const std::string& title,
                   std::string_view description) {
  w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  w.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(image_width) +
        "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
        std::to_string(image_width) + " " + std::to_string(height) +
        "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" role=\"img\" "
        "aria-labelledby=\"titulo descripcion\">\n");
  w.raw("<title id=\"titulo\">");
  escape_into(w.out, title);
  w.raw("</title>\n<desc id=\"descripcion\">");
  escape_into(w.out, description);
  w.raw("</desc>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
}

}  // namespace

svg_picture render_picture(const std::vector<named_run>& runs, std::string_view description) {
  const bool overlay = runs.size() > 1;
  std::vector<legend_entry> entries =
      overlay ? overlay_entries(runs) : legend_entries(*runs.front().table, *runs.front().summary);
  legend_layout legend = lay_out_legend(entries);
  // Under the plot: the metre axis, then the legend.
  // The plot keeps the height it has over one run's legend of two rows;
  // a longer legend of several runs makes the picture taller.
  const double two_rows =
      2 * legend_line * text_size + 2 * legend_pad * text_size - 0.2 * text_size;
  const int height =
      overlay ? image_height + static_cast<int>(std::ceil(std::max(0.0, legend.height - two_rows)))
              : image_height;
  const double legend_top = height - 0.3 * text_size - legend.height;
  std::vector<const spectrum_summary*> summaries(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) summaries[r] = runs[r].summary;
  axes a = choose_axes(summaries, legend_top - 3.2 * text_size);
  curve_set curves;
  std::vector<curve_ref> refs;
  std::vector<mark> marks;
  bool any_shown = false;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (int c = 0; c < curve_count; ++c) {
      curves.push_back(curve_runs(*runs[r].table, a, c));
      refs.push_back({r, c, overlay});
      any_shown = any_shown || !absence(runs[r].summary->curves[static_cast<std::size_t>(c)]);
    }
    if (runs.size() <= marked_runs) collect_marks(marks, *runs[r].summary, a, r, overlay);
  }

  // The title names the run, as the table's own numbers tell it; the
  // legend names each of several.
  std::string title =
      "Flujo espectral reflejado y emitido: " +
      (overlay ? std::to_string(runs.size()) + " corridas" : run_text(*runs.front().summary));
  svg_writer w;
  begin_picture(w, height, title, description);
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
  draw_axes(w, a);
  w.raw("<g clip-path=\"url(#area)\">\n");
  for (std::size_t i = 0; i < curves.size(); ++i) draw_curve(w, curves[i], refs[i]);
  w.raw("</g>\n");
  draw_marks(w, marks, a, curves, !overlay);
  if (!any_shown)
    w.text((left + right) / 2, (top + a.bottom) / 2 + 40,
           "Sin datos representables: ninguna curva en el gráfico",
           "font-size=\"" + num(text_size) + "\" text-anchor=\"middle\" fill=\"" + muted + "\"");
  draw_legend(w, legend, legend_top);
  w.raw("</svg>\n");
  return {std::move(w.out), image_width, height};
}

std::string render_svg(const std::vector<named_run>& runs, std::string_view description) {
  return render_picture(runs, description).svg;
}

std::string render_svg(const spectrum_table& t, const spectrum_summary& s,
                       std::string_view description) {
  return render_svg(std::vector<named_run>{{&t, &s, {}}}, description);
}

// ---- The temperatures of many runs ---------------------------------------------

namespace {

// A linear axis from lo to hi in whole steps of 1, 2 or 5 times a power of
// ten, about six of them.
struct linear_axis {
  double lo, hi, step;
  int decimals;  // of the step, for its labels
};

linear_axis nice_axis(double lo, double hi) {
  if (!(hi > lo)) {
    double pad = lo == 0 ? 1 : std::fabs(lo) / 10;
    lo -= pad;
    hi += pad;
  }
  double raw = (hi - lo) / 6, power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  return {std::floor(lo / step + 1e-9) * step, std::ceil(hi / step - 1e-9) * step, step, decimals};
}

// A run the temperature picture can place.
bool plotted(const temperature_point& p) {
  return std::isfinite(p.t_fast) && std::isfinite(p.t_slow) && std::isfinite(p.albedo) &&
         std::isfinite(p.distance);
}

struct panel_series {
  std::string name;                           // "albedo 0.3", "distancia 1 UA"
  std::vector<std::array<double, 3>> points;  // x, fast, slow
};

// One panel: its frame and ticks at `y0`, the series as lines through their
// points (a colour a series, dashed for the fast rotator and dotted for the
// slow one, as in the spectra), and its legend below. Returns the panel's
// bottom.
double draw_temperature_panel(svg_writer& w, double y0, const std::string& id,
                              const std::string& x_title, std::vector<panel_series> series,
                              std::size_t left_out) {
  double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
  bool any = false;
  for (const panel_series& s : series)
    for (const auto& p : s.points) {
      double t_lo = std::min(p[1], p[2]), t_hi = std::max(p[1], p[2]);
      x_lo = any ? std::min(x_lo, p[0]) : p[0];
      x_hi = any ? std::max(x_hi, p[0]) : p[0];
      y_lo = any ? std::min(y_lo, t_lo) : t_lo;
      y_hi = any ? std::max(y_hi, t_hi) : t_hi;
      any = true;
    }
  linear_axis ax = nice_axis(x_lo, x_hi), ay = nice_axis(y_lo, y_hi);
  std::vector<legend_entry> entries;
  for (std::size_t k = 0; k < series.size(); ++k)
    entries.push_back(
        {series[k].name,
         {},
         std::string("stroke=\"") + run_colours[k % run_colour_count] + "\" stroke-width=\"4.0\"",
         "#222"});
  for (int c = curve_fast; c < curve_count; ++c) {
    legend_entry e{
        c == curve_fast ? "rotador rápido" : "rotador lento", {}, stroke_text("#333", c)};
    e.new_row = c == curve_fast;
    entries.push_back(std::move(e));
  }
  if (left_out > 0)
    entries.push_back({std::to_string(left_out) +
                           (left_out == 1 ? " corrida sin temperatura finita, fuera del gráfico"
                                          : " corridas sin temperatura finita, fuera del gráfico"),
                       {},
                       "",
                       muted,
                       true});
  legend_layout legend = lay_out_legend(entries);
  const double top_edge = y0 + 0.8 * text_size, bottom = top_edge + 360;
  auto x = [&](double v) { return left + (v - ax.lo) / (ax.hi - ax.lo) * (right - left); };
  auto y = [&](double v) { return bottom - (v - ay.lo) / (ay.hi - ay.lo) * (bottom - top_edge); };
  w.raw("<g id=\"" + id + "\">\n<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n");
  for (double v = ax.lo + ax.step; v < ax.hi - ax.step / 2; v += ax.step)
    w.line(x(v), top_edge, x(v), bottom, "");
  for (double v = ay.lo + ay.step; v < ay.hi - ay.step / 2; v += ay.step)
    w.line(left, y(v), right, y(v), "");
  w.raw("</g>\n<rect x=\"" + num(left) + "\" y=\"" + num(top_edge) + "\" width=\"" +
        num(right - left) + "\" height=\"" + num(bottom - top_edge) +
        "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1.2\"/>\n");
  w.raw("<g font-size=\"" + num(text_size) + "\" fill=\"#222\">\n");
  for (double v = ax.lo; v <= ax.hi + ax.step / 2; v += ax.step)
    w.text(x(v), bottom + 1.3 * text_size, fixed_text(v, ax.decimals), "text-anchor=\"middle\"");
  for (double v = ay.lo; v <= ay.hi + ay.step / 2; v += ay.step)
    w.text(left - 0.4 * text_size, y(v) + 0.35 * text_size, fixed_text(v, ay.decimals),
           "text-anchor=\"end\"");
  w.text((left + right) / 2, bottom + 2.75 * text_size, x_title, "text-anchor=\"middle\"");
  w.text(0, 0, "temperatura (K)",
         "text-anchor=\"middle\" transform=\"translate(" + num(1.25 * text_size) + " " +
             num((top_edge + bottom) / 2) + ") rotate(-90)\"");
  w.raw("</g>\n");
  for (std::size_t k = 0; k < series.size(); ++k) {
    panel_series& s = series[k];
    std::sort(s.points.begin(), s.points.end());
    const char* colour = run_colours[k % run_colour_count];
    for (int c = curve_fast; c < curve_count; ++c) {
      std::size_t col = c == curve_fast ? 1 : 2;
      w.raw("<g fill=\"none\" " + stroke_text(colour, c) + " stroke-linejoin=\"round\">\n");
      if (s.points.size() > 1) {
        std::string pts;
        for (const auto& p : s.points) pts += num(x(p[0])) + "," + num(y(p[col])) + " ";
        pts.pop_back();
        w.raw("<polyline points=\"" + pts + "\"/>\n");
      }
      w.raw("</g>\n");
      for (const auto& p : s.points)
        w.raw("<circle cx=\"" + num(x(p[0])) + "\" cy=\"" + num(y(p[col])) + "\" r=\"4\" fill=\"" +
              colour + "\" stroke=\"#fff\" stroke-width=\"1\"/>\n");
    }
  }
  w.raw("</g>\n");
  const double legend_top = bottom + 3.4 * text_size;
  draw_legend(w, legend, legend_top);
  return legend_top + legend.height;
}

}  // namespace

svg_picture render_temperatures(const std::vector<temperature_point>& points, bool by_albedo,
                                std::string_view description) {
  // Series in the order their first point comes.
  auto group = [&](bool by_albedo_text) {
    std::vector<panel_series> series;
    for (const temperature_point& p : points) {
      if (!plotted(p)) continue;
      std::string name =
          by_albedo_text ? "albedo " + p.albedo_text : "distancia " + p.distance_text + " UA";
      auto it = std::find_if(series.begin(), series.end(),
                             [&](const panel_series& s) { return s.name == name; });
      if (it == series.end()) it = series.insert(series.end(), {name, {}});
      it->points.push_back({by_albedo_text ? p.distance : p.albedo, p.t_fast, p.t_slow});
    }
    return series;
  };
  std::size_t left_out = static_cast<std::size_t>(std::count_if(
      points.begin(), points.end(), [](const temperature_point& p) { return !plotted(p); }));
  std::string title = "Temperatura de equilibrio de " + std::to_string(points.size()) + " corridas";
  // The panels first: their height makes the picture's.
  svg_writer panels;
  double y = 1.4 * title_size + 0.8 * text_size;
  y = draw_temperature_panel(panels, y, "por-distancia", "distancia (UA)", group(true), left_out);
  if (by_albedo)
    y = draw_temperature_panel(panels, y + 1.2 * text_size, "por-albedo", "albedo", group(false),
                               left_out);
  const int height = static_cast<int>(std::ceil(y + 0.5 * text_size));
  svg_writer w;
  begin_picture(w, height, title, description);
  w.text(image_width / 2.0, 1.4 * title_size, title,
         "font-size=\"" + num(title_size) +
             "\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#222\"");
  w.raw(panels.out);
  w.raw("</svg>\n");
  return {std::move(w.out), image_width, height};
}
