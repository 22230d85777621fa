// The legend.
#include "svg_legend.h"

#include <algorithm>

#include "svg_labels.h"

namespace svg {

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

}  // namespace svg
