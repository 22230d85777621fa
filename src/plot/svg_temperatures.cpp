// The temperature picture.
#include "svg_temperatures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "labels.h"
#include "svg_axes.h"
#include "svg_legend.h"

using namespace svg;

namespace {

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
