// The temperature picture: the runs as points, and through them the model's
// own lines, so that nothing between runs is made up.
#include "svg_temperatures.h"

#include <algorithm>
#include <cmath>

#include "catalogue.h"
#include "labels.h"
#include "svg_axes.h"
#include "svg_curves.h"
#include "svg_labels.h"
#include "svg_legend.h"

using namespace svg;

namespace {

// A run the temperature picture can place.
bool plotted(const temperature_point& p) {
  return std::isfinite(p.t_fast) && std::isfinite(p.t_slow) && std::isfinite(p.albedo) &&
         std::isfinite(p.distance) && p.t_fast > 0 && p.t_slow > 0 && p.distance > 0;
}

// Runs of one value, the albedo or the distance: one group, named once by
// the value however it was typed (0.3 and 0.30 are one albedo).
struct group {
  double value;
  std::string name;
  std::vector<const temperature_point*> runs;
};

std::vector<group> groups_by(const std::vector<temperature_point>& points, bool by_albedo) {
  std::vector<group> groups;
  for (const temperature_point& p : points) {
    if (!plotted(p)) continue;
    double v = by_albedo ? p.albedo : p.distance;
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const group& g) { return g.value == v; });
    if (it == groups.end())
      it = groups.insert(groups.end(), {v,
                                        by_albedo ? "albedo " + shortest_text(v, 9)
                                                  : "distancia " + shortest_text(v, 9) + " UA",
                                        {}});
    it->runs.push_back(&p);
  }
  return groups;
}

std::string polyline(const std::vector<point>& pts) {
  std::string out;
  for (const point& q : pts) out += num(q.x) + "," + num(q.y) + " ";
  if (!out.empty()) out.pop_back();
  return "<polyline points=\"" + out + "\"/>\n";
}

// One panel, its top at y0: against the distance on log-log axes, a group
// for each albedo; or against the albedo from 0 to 1, a group for each
// distance. Each group's two model lines (dashed for the fast rotator,
// dotted for the slow one, as in the spectra) run across the whole axis,
// its runs sit on them as marks, and its legend goes below. Returns the
// panel's bottom.
double draw_panel(svg_writer& w, double y0, bool against_distance, const std::vector<group>& groups,
                  std::size_t left_out, const std::vector<observed_mark>& observed) {
  // Observations, each labelled, need room: a taller panel.
  const double top_edge = y0 + 0.8 * text_size,
               bottom = top_edge + (against_distance && !observed.empty() ? 640 : 360);
  // The runs' extent, then the model's temperatures across it.
  double x_lo = 0, x_hi = 0;
  bool any = false;
  for (const group& g : groups)
    for (const temperature_point* p : g.runs) {
      double x = against_distance ? p->distance : p->albedo;
      x_lo = any ? std::min(x_lo, x) : x;
      x_hi = any ? std::max(x_hi, x) : x;
      any = true;
    }
  scale xs = against_distance ? log_scale(x_lo, x_hi, left, right)
                              : scale{false, 0, 1, 0.1, 1, left, right};
  // The lines' points: every 1/64 of the axis.
  constexpr int samples = 64;
  auto x_at = [&](int i) {
    double t = static_cast<double>(i) / samples;
    return xs.logarithmic ? std::pow(10.0, xs.lo + t * (xs.hi - xs.lo))
                          : xs.lo + t * (xs.hi - xs.lo);
  };
  auto model = [&](const group& g, double x) {
    return against_distance ? temperatures_of(g.value, x) : temperatures_of(x, g.value);
  };
  double t_lo = 0, t_hi = 0;
  bool any_t = false;
  auto take = [&](double t) {
    if (!(std::isfinite(t) && t > 0)) return;
    t_lo = any_t ? std::min(t_lo, t) : t;
    t_hi = any_t ? std::max(t_hi, t) : t;
    any_t = true;
  };
  for (const group& g : groups) {
    for (int i = 0; i <= samples; ++i) {
      model_temperatures m = model(g, x_at(i));
      take(m.t_fast);
      take(m.t_slow);
    }
    for (const temperature_point* p : g.runs) {
      take(p->t_fast);
      take(p->t_slow);
    }
  }
  for (const observed_mark& o : observed) take(o.t);
  scale ys = against_distance ? log_scale(t_lo, t_hi, bottom, top_edge)
                              : linear_scale(0, t_hi, bottom, top_edge);

  std::vector<legend_entry> entries;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    legend_entry e{
        groups[k].name,
        {},
        std::string("stroke=\"") + group_colours[k % group_count] + "\" stroke-width=\"3\""};
    e.sample = sample_kind::group;
    e.group = k;
    entries.push_back(std::move(e));
  }
  for (int c = curve_fast; c < curve_count; ++c) {
    legend_entry e{
        c == curve_fast ? "rotador rápido" : "rotador lento", {}, stroke_text("#333", c)};
    e.new_row = c == curve_fast;
    entries.push_back(std::move(e));
  }
  if (!observed.empty()) {
    legend_entry e{"temperatura observada (del catálogo)", {}, "stroke=\"#222\""};
    e.sample = sample_kind::observed;
    e.new_row = true;
    entries.push_back(std::move(e));
  }
  entries.push_back({against_distance ? "escalas logarítmicas: T ∝ 1/√d es una recta"
                                      : "T ∝ ⁴√(1 − A) a cada distancia",
                     {{"las líneas son del modelo, las marcas las corridas", muted}},
                     "",
                     muted,
                     true});
  if (left_out > 0)
    entries.push_back({std::to_string(left_out) +
                           (left_out == 1 ? " corrida sin temperatura finita, fuera del gráfico"
                                          : " corridas sin temperatura finita, fuera del gráfico"),
                       {},
                       "",
                       muted,
                       true});
  legend_layout legend = lay_out_legend(entries);

  w.raw(std::string("<g id=\"") + (against_distance ? "por-distancia" : "por-albedo") + "\">\n");
  draw_panel_axes(w, xs, ys, against_distance ? "distancia (UA)" : "albedo", "temperatura (K)");
  w.raw("<defs><clipPath id=\"" + std::string(against_distance ? "area-d" : "area-a") +
        "\"><rect x=\"" + num(left) + "\" y=\"" + num(top_edge) + "\" width=\"" +
        num(right - left) + "\" height=\"" + num(bottom - top_edge) + "\"/></clipPath></defs>\n");
  w.raw(std::string("<g clip-path=\"url(#") + (against_distance ? "area-d" : "area-a") + ")\">\n");
  curve_set lines;  // for the observations' labels to keep clear of
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const char* colour = group_colours[k % group_count];
    for (int c = curve_fast; c < curve_count; ++c) {
      std::vector<point> line;
      for (int i = 0; i <= samples; ++i) {
        model_temperatures m = model(groups[k], x_at(i));
        double t = c == curve_fast ? m.t_fast : m.t_slow;
        if (std::isfinite(t) && (t > 0 || !ys.logarithmic))
          line.push_back({xs.at(x_at(i)), ys.at(t)});
      }
      w.raw("<g class=\"modelo\" data-grupo=\"" + std::to_string(k + 1) + "\" data-rotador=\"" +
            (c == curve_fast ? "rapido" : "lento") + "\" fill=\"none\" " + stroke_text(colour, c) +
            " stroke-linejoin=\"round\">\n" + polyline(line) + "</g>\n");
      lines.push_back({line});
    }
  }
  w.raw("</g>\n");
  for (std::size_t k = 0; k < groups.size(); ++k)
    for (const temperature_point* p : groups[k].runs) {
      double x = xs.at(against_distance ? p->distance : p->albedo);
      draw_group_mark(w, {x, ys.at(p->t_fast)}, k);
      draw_group_mark(w, {x, ys.at(p->t_slow)}, k);
    }
  if (against_distance && !observed.empty()) {
    std::vector<mark> marks;
    w.raw("<g id=\"observadas\" font-size=\"" + num(text_size) + "\">\n");
    for (const observed_mark& o : observed) {
      point p{xs.at(o.distance), ys.at(o.t)};
      draw_observed_mark(w, p);
      marks.push_back({p, {0, curve_fast, true}, false, o.label, 0, "#222"});
    }
    place_labels(w, marks, lines, {left + 2, top_edge + 2, right - 2, bottom - 2});
    w.raw("</g>\n");
  }
  w.raw("</g>\n");
  const double legend_top = bottom + 3.4 * text_size;
  draw_legend(w, legend, legend_top);
  return legend_top + legend.height;
}

}  // namespace

namespace {

// The kind of an observation in a word or two, for its label beside the
// mark: the value is on the axis, the whole kind in the summary.
std::string short_kind(const std::string& kind) {
  if (kind.find("máxima") != std::string::npos) return "máx.";
  if (kind.find("mínima") != std::string::npos) return "mín.";
  if (kind.find("T efectiva") != std::string::npos) return "T efectiva";
  // A body may have a mean of the whole surface and one of a side: the
  // label tells them apart.
  if (kind.find("media") != std::string::npos) {
    if (kind.find("noct") != std::string::npos) return "media nocturna";
    if (kind.find("diurna") != std::string::npos) return "media diurna";
    return "media";
  }
  return kind.substr(0, kind.find(' '));
}

}  // namespace

void add_observations(const body& b, double distance, std::vector<observed_mark>& out) {
  for (const observed_temperature& o : b.observed)
    out.push_back({distance, o.t.value, b.name + " " + short_kind(o.kind)});
}

svg_picture render_temperatures(const std::vector<temperature_point>& points, bool by_albedo,
                                std::string_view description,
                                const std::vector<observed_mark>& observed) {
  std::vector<group> by_distance_groups = groups_by(points, true);  // a group per albedo
  std::vector<group> by_albedo_groups = groups_by(points, false);   // a group per distance
  std::size_t left_out = static_cast<std::size_t>(std::count_if(
      points.begin(), points.end(), [](const temperature_point& p) { return !plotted(p); }));
  // At one distance, against the albedo alone; at one albedo, against the
  // distance alone; a grid of both, both.
  const bool one_distance = by_albedo_groups.size() == 1 && by_distance_groups.size() > 1;
  const bool against_distance = !one_distance;
  const bool against_albedo =
      one_distance || (by_albedo && by_distance_groups.size() > 1 && by_albedo_groups.size() > 1);
  std::string title = "Temperatura de equilibrio de " + std::to_string(points.size()) + " corridas";
  // The panels first: their height makes the picture's.
  svg_writer panels;
  double y = 1.4 * title_size + 0.8 * text_size;
  if (against_distance) y = draw_panel(panels, y, true, by_distance_groups, left_out, observed);
  if (against_albedo)
    y = draw_panel(panels, against_distance ? y + 1.2 * text_size : y, false, by_albedo_groups,
                   against_distance ? 0 : left_out, {});
  const int height = static_cast<int>(std::ceil(y + 0.5 * text_size));
  svg_writer w;
  begin_picture(w, height, title, description);
  draw_title(w, title);
  w.raw(panels.out);
  w.raw("</svg>\n");
  return {std::move(w.out), image_width, height};
}
