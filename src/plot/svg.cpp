// The spectrum picture. Every label is real text, so that a text-only
// viewer still reads the axes and the legend.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "labels.h"
#include "svg_axes.h"
#include "svg_curves.h"
#include "svg_labels.h"
#include "svg_legend.h"
#include "thermal.h"

using namespace svg;

namespace {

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
// What the run read back from the table cannot say, or says that cannot
// be: why it has no albedo and distance; a body inside the Sun. A name and
// a note each.
std::vector<legend_entry> run_notices(const spectrum_summary& s) {
  std::vector<legend_entry> notices;
  if (s.run.kind != run_kind::found) {
    std::string why = run_text(s);
    notices.push_back({"albedo y distancia no recuperables",
                       {{why.substr(why.find(": ") + 2), muted}},
                       "",
                       muted});
  }
  if (s.run.inside_sun)
    notices.push_back(
        {inside_sun_text(),
         {{"la distancia es menor que su radio, " + significant_text(solar_radius_au, 4) + " UA",
           alarm}},
         "",
         alarm});
  return notices;
}

// The title names the run, as the table's own numbers tell it, or says it
// cannot: the reason goes in the legend.
std::string run_title(const spectrum_summary& s) {
  return s.run.kind == run_kind::found ? run_text(s) : "albedo y distancia no recuperables";
}

std::vector<legend_entry> legend_entries(const spectrum_table& t, const spectrum_summary& s) {
  std::vector<legend_entry> entries;
  if (t.end != table_end::whole)
    entries.push_back({"Tabla incompleta (--partial)", {{last_whole_row(t), alarm}}, "", alarm});
  for (legend_entry& n : run_notices(s)) entries.push_back(std::move(n));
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
  std::string out = std::string(curve == curve_fast ? "rápido: " : "lento: ") +
                    peak_label(s.curves[static_cast<std::size_t>(curve)], mark_digits);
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
    for (const legend_entry& n : run_notices(s))
      e.notes.push_back({n.name + ": " + n.notes.front().text, n.fill});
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

// The run before, faint: light enough to sit behind, dark enough to see
// (2.3:1 against the white), each curve its usual line, thinner.
constexpr const char* previous_colour = "#9a9a9a";

std::string previous_stroke(int curve) {
  std::string s = std::string("stroke=\"") + previous_colour + "\" stroke-width=\"1.5\"";
  if (*style[curve].dashes)
    s += std::string(" stroke-dasharray=\"") + style[curve].dashes + "\" stroke-linecap=\"round\"";
  return s;
}

legend_entry previous_entry(const named_run& p) {
  const spectrum_summary& s = *p.summary;
  legend_entry e{"anterior: " + (s.run.kind == run_kind::found ? run_text(s) : p.file),
                 {},
                 std::string("stroke=\"") + previous_colour + "\" stroke-width=\"3.0\"",
                 muted};
  e.new_row = true;
  return e;
}

// Under the others, so that they are never hidden by it.
void draw_previous(svg_writer& w, const named_run& p, const axes& a) {
  for (int c = 0; c < curve_count; ++c)
    draw_curve(w, curve_runs(*p.table, a, c), "anterior-" + std::to_string(c), previous_stroke(c),
               previous_colour, 1.5);
}

}  // namespace

svg_picture render_picture(const std::vector<named_run>& runs, std::string_view description,
                           const named_run* previous) {
  const bool overlay = runs.size() > 1;
  std::vector<legend_entry> entries =
      overlay ? overlay_entries(runs) : legend_entries(*runs.front().table, *runs.front().summary);
  if (previous) entries.push_back(previous_entry(*previous));
  legend_layout legend = lay_out_legend(entries);
  // Under the plot: the metre axis, then the legend.
  // The plot keeps the height it has over one run's legend of two rows;
  // a longer legend of several runs makes the picture taller. One run's
  // legend, however many notes a strange file gives it, leaves the plot at
  // least half that height.
  const double two_rows =
      2 * legend_line * text_size + 2 * legend_pad * text_size - 0.2 * text_size;
  const double plot_height = image_height - 0.3 * text_size - two_rows - 3.2 * text_size - top;
  const double taller =
      overlay ? legend.height - two_rows : legend.height - two_rows - plot_height / 2;
  const int height = image_height + static_cast<int>(std::ceil(std::max(0.0, taller)));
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
      (overlay ? std::to_string(runs.size()) + " corridas" : run_title(*runs.front().summary));
  svg_writer w;
  begin_picture(w, height, title, description);
  w.raw("<defs><clipPath id=\"area\"><rect x=\"" + num(left) + "\" y=\"" + num(top) +
        "\" width=\"" + num(right - left) + "\" height=\"" + num(a.bottom - top) +
        "\"/></clipPath></defs>\n");
  draw_title(w, title);
  draw_axes(w, a);
  w.raw("<g clip-path=\"url(#area)\">\n");
  if (previous) draw_previous(w, *previous, a);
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
