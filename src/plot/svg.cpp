// The picture: the three curves of a table on log-log axes, as SVG. Every
// label is real text, so that a text-only viewer still reads the axes and
// the legend.
#include "svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "labels.h"

namespace {

// The plot area inside the image.
constexpr double left = 88, right = 936, top = 84, bottom = 536;
constexpr int decades_shown = 20;
const char* const colour[curve_count] = {"#d98200", "#c8102e", "#1f4e9c"};

struct axes {
  int x0, x1;  // decades of wavelength (m) at the left and right edges
  int y0, y1;  // decades of flux at the bottom and top edges
  double x(double lambda) const {
    return left + (std::log10(lambda) - x0) / (x1 - x0) * (right - left);
  }
  double y(double flux) const {
    return bottom - (std::log10(flux) - y0) / (y1 - y0) * (bottom - top);
  }
};

std::string num(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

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

axes choose_axes(const spectrum_table& t, const spectrum_summary& s) {
  axes a{-8, 2, -20, 0};
  if (s.wavelength_rows > 0) {
    a.x0 = static_cast<int>(std::floor(std::log10(s.lambda_min)));
    a.x1 = static_cast<int>(std::ceil(std::log10(s.lambda_max)));
    if (a.x1 <= a.x0) {
      --a.x0;
      ++a.x1;
    }
  }
  double high = 0;
  bool any = false;
  for (const table_row& row : t.rows) {
    if (!usable_wavelength(row.lambda)) continue;
    for (int c = 0; c < curve_count; ++c) {
      double v = flux_of(row, c);
      if (drawable(v) && (!any || v > high)) {
        high = v;
        any = true;
      }
    }
  }
  if (any) {
    // Room above the highest peak for its label; the floor never shows.
    double l = std::log10(high);
    a.y1 = static_cast<int>(std::ceil(l));
    if (a.y1 - l < 0.6) ++a.y1;
    a.y0 = std::max(a.y1 - decades_shown, -98);
    a.y1 = std::max(a.y1, a.y0 + 2);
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
  double xpd = (right - left) / (a.x1 - a.x0);
  double ypd = (bottom - top) / (a.y1 - a.y0);
  int xs = label_step(xpd, 56), ys = label_step(ypd, 30);
  w.raw("<g id=\"ejes\">\n");
  w.raw("<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n");
  for (int d = a.x0 + 1; d < a.x1; ++d)
    if (on_step(d, xs)) w.line(left + (d - a.x0) * xpd, top, left + (d - a.x0) * xpd, bottom, "");
  for (int d = a.y0 + 1; d < a.y1; ++d)
    if (on_step(d, ys)) w.line(left, bottom - (d - a.y0) * ypd, right, bottom - (d - a.y0) * ypd, "");
  w.raw("</g>\n<g stroke=\"#333\" stroke-width=\"1\">\n");
  for (int d = a.x0; d <= a.x1; ++d) {
    double x = left + (d - a.x0) * xpd, len = on_step(d, xs) ? 6 : 3;
    w.line(x, bottom, x, bottom - len, "");
    w.line(x, top, x, top + len, "");
  }
  for (int d = a.y0; d <= a.y1; ++d) {
    double y = bottom - (d - a.y0) * ypd, len = on_step(d, ys) ? 6 : 3;
    w.line(left, y, left + len, y, "");
    w.line(right, y, right - len, y, "");
  }
  w.raw("</g>\n<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" +
        num(right - left) + "\" height=\"" + num(bottom - top) +
        "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1.2\"/>\n");
  w.raw("<g font-size=\"12\" fill=\"#222\">\n");
  for (int d = a.x0; d <= a.x1; ++d) {
    if (!on_step(d, xs)) continue;
    double x = left + (d - a.x0) * xpd;
    w.text(x, bottom + 20, power_of_ten(d), "text-anchor=\"middle\"");
    w.text(x, top - 9, power_of_ten(d + 6), "text-anchor=\"middle\"");
  }
  for (int d = a.y0; d <= a.y1; ++d)
    if (on_step(d, ys))
      w.text(left - 8, bottom - (d - a.y0) * ypd + 4, power_of_ten(d), "text-anchor=\"end\"");
  w.raw("</g>\n<g font-size=\"13\" fill=\"#222\" text-anchor=\"middle\">\n");
  w.text((left + right) / 2, bottom + 46, "longitud de onda λ (m)");
  w.text((left + right) / 2, top - 32, "longitud de onda λ (µm)");
  w.text(0, 0, "flujo espectral (W m⁻² m⁻¹)",
         "transform=\"translate(24 " + num((top + bottom) / 2) + ") rotate(-90)\"");
  w.raw("</g>\n</g>\n");
}

// One curve as polylines broken wherever a value is not drawn. Points far
// below the plot area are thinned to the ends of each run of them, which
// the clip hides all the same.
void draw_curve(svg_writer& w, const spectrum_table& t, const axes& a, int curve) {
  struct point {
    double x, y;
  };
  std::vector<point> run;
  double hidden = bottom + 40;
  auto flush = [&] {
    if (run.size() == 1) {
      w.raw("<circle cx=\"" + num(run[0].x) + "\" cy=\"" + num(run[0].y) + "\" r=\"1.5\" fill=\"" +
            colour[curve] + "\"/>\n");
    } else if (run.size() > 1) {
      w.raw("<polyline points=\"");
      std::string last;
      for (std::size_t i = 0; i < run.size(); ++i) {
        bool deep = run[i].y > hidden;
        if (deep && i > 0 && i + 1 < run.size() && run[i - 1].y > hidden && run[i + 1].y > hidden)
          continue;
        // A dense table gives many points on the same spot: one will do.
        std::string p = num(run[i].x) + "," + num(run[i].y);
        if (p == last) continue;
        w.raw(p + " ");
        last = std::move(p);
      }
      w.out.back() = '"';
      w.raw("/>\n");
    }
    run.clear();
  };
  w.raw("<g id=\"curva-" + std::to_string(curve) + "\" fill=\"none\" stroke=\"" + colour[curve] +
        "\" stroke-width=\"1.8\" stroke-linejoin=\"round\">\n");
  for (const table_row& row : t.rows) {
    double v = flux_of(row, curve);
    if (usable_wavelength(row.lambda) && drawable(v)) {
      run.push_back({a.x(row.lambda), a.y(v)});
    } else {
      flush();
    }
  }
  flush();
  w.raw("</g>\n");
}

enum class side { left, centre, right };

// A label beside a marked point, kept inside the plot area.
void mark_label(svg_writer& w, double x, double y, side at, bool above, std::string_view label,
                const char* fill) {
  constexpr double room = 96;
  if (at != side::left && x + (at == side::centre ? room / 2 : room) > right) at = side::left;
  if (at != side::right && x - (at == side::centre ? room / 2 : room) < left) at = side::right;
  double ly = above ? y - 8 : y + 16;
  if (ly < top + 14) ly = y + 16;
  if (ly > bottom - 6) ly = y - 8;
  double lx = at == side::right ? x + 7 : at == side::left ? x - 7 : x;
  const char* anchor = at == side::right ? "start" : at == side::left ? "end" : "middle";
  w.text(lx, ly, label,
         std::string("font-size=\"11\" fill=\"") + fill + "\" text-anchor=\"" + anchor + "\"");
}

void draw_marks(svg_writer& w, const spectrum_summary& s, const axes& a) {
  w.raw("<g id=\"marcas\">\n");
  for (int c = 0; c < curve_count; ++c) {
    const curve_summary& cs = s.curves[static_cast<std::size_t>(c)];
    if (cs.drawn == 0) continue;
    double x = a.x(cs.peak_lambda), y = a.y(cs.peak_flux);
    w.raw("<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"3.5\" fill=\"" + colour[c] +
          "\" stroke=\"#fff\" stroke-width=\"1\"/>\n");
    // The two emitted peaks lie close together: the slow rotator's (warmer,
    // so higher and shorter) is labelled above left, the fast one's below
    // right.
    side at = c == curve_reflected ? side::centre : c == curve_slow ? side::left : side::right;
    mark_label(w, x, y, at, c != curve_fast, "pico " + micrometres(cs.peak_lambda, 3) + " µm",
               colour[c]);
  }
  for (int k = 0; k < 2; ++k) {
    const crossing& x = s.crossings[static_cast<std::size_t>(k)];
    if (x.kind != crossing_kind::found) continue;
    int c = curve_fast + k;
    double px = a.x(x.lambda), py = a.y(x.flux);
    w.line(px, std::max(py, top), px, bottom,
           std::string("stroke=\"") + colour[c] + "\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
    w.raw("<rect x=\"" + num(px - 3) + "\" y=\"" + num(py - 3) +
          "\" width=\"6\" height=\"6\" fill=\"#fff\" stroke=\"" + colour[c] +
          "\" stroke-width=\"1.5\"/>\n");
    mark_label(w, px, py, c == curve_fast ? side::right : side::left, c == curve_slow,
               "cruce " + micrometres(x.lambda, 3) + " µm", colour[c]);
  }
  w.raw("</g>\n");
}

void draw_legend(svg_writer& w, const spectrum_table& t, const spectrum_summary& s) {
  struct entry {
    std::string name, note;
    int curve;
    bool missing;
  };
  std::vector<entry> entries;
  for (int c = 0; c < curve_count; ++c) {
    const curve_summary& cs = s.curves[static_cast<std::size_t>(c)];
    std::string name = curve_name(c);
    if (c != curve_reflected)
      name += " (T = " + temperature_text(c == curve_fast ? t.t_fast : t.t_slow) + " K)";
    bool missing = cs.drawn == 0;
    if (missing) name += ": sin curva";
    entries.push_back({name, missing ? missing_reason(cs, s.rows) : "", c, missing});
  }
  // Width from the longest text, at about 0.6 em a character.
  std::size_t longest = 0;
  int lines = 0;
  for (const entry& e : entries) {
    longest = std::max({longest, e.name.size(), e.note.size()});
    lines += e.note.empty() ? 1 : 2;
  }
  double width = std::min(right - left - 24, 44 + 6.6 * static_cast<double>(longest));
  double x = right - 12 - width, y = top + 12;
  w.raw("<g id=\"leyenda\" font-size=\"12\">\n");
  w.raw("<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(width) + "\" height=\"" +
        num(12 + 18.0 * lines) + "\" fill=\"#fff\" fill-opacity=\"0.9\" stroke=\"#999\"/>\n");
  double ly = y + 20;
  for (const entry& e : entries) {
    std::string stroke = std::string("stroke=\"") + (e.missing ? "#aaa" : colour[e.curve]) +
                         "\" stroke-width=\"2\"" + (e.missing ? " stroke-dasharray=\"3 3\"" : "");
    w.line(x + 10, ly - 4, x + 36, ly - 4, stroke);
    w.text(x + 44, ly, e.name, e.missing ? "fill=\"#666\"" : "fill=\"#222\"");
    ly += 18;
    if (!e.note.empty()) {
      w.text(x + 44, ly, e.note, "font-size=\"11\" font-style=\"italic\" fill=\"#666\"");
      ly += 18;
    }
  }
  w.raw("</g>\n");
}

}  // namespace

std::string render_svg(const spectrum_table& t, const spectrum_summary& s,
                       std::string_view description) {
  axes a = choose_axes(t, s);
  svg_writer w;
  w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  w.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(image_width) +
        "\" height=\"" + std::to_string(image_height) + "\" viewBox=\"0 0 " +
        std::to_string(image_width) + " " + std::to_string(image_height) +
        "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" role=\"img\" "
        "aria-labelledby=\"titulo descripcion\">\n");
  w.raw("<title id=\"titulo\">Flujo espectral reflejado y emitido</title>\n<desc id=\"descripcion\">");
  escape_into(w.out, description);
  w.raw("</desc>\n");
  w.raw("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  w.raw("<defs><clipPath id=\"area\"><rect x=\"" + num(left) + "\" y=\"" + num(top) +
        "\" width=\"" + num(right - left) + "\" height=\"" + num(bottom - top) +
        "\"/></clipPath></defs>\n");
  w.text(image_width / 2.0, 24, "Flujo espectral reflejado y emitido",
         "font-size=\"16\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#222\"");
  draw_axes(w, a);
  w.raw("<g clip-path=\"url(#area)\">\n");
  for (int c = 0; c < curve_count; ++c) draw_curve(w, t, a, c);
  w.raw("</g>\n");
  draw_marks(w, s, a);
  bool none = std::all_of(s.curves.begin(), s.curves.end(),
                          [](const curve_summary& c) { return c.drawn == 0; });
  if (none)
    w.text((left + right) / 2, (top + bottom) / 2 + 40, "Sin datos representables: faltan las tres curvas",
           "font-size=\"20\" text-anchor=\"middle\" fill=\"#888\"");
  draw_legend(w, t, s);
  w.raw("</svg>\n");
  return w.out;
}
