// The legend.
#include "svg_legend.h"

#include <algorithm>

#include "svg_labels.h"

namespace svg {

namespace {

// A text cut to a width, "…" at its end.
std::string cut_to(const std::string& s, double width) {
  if (text_width(s, text_size) <= width) return s;
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // Bytes whose top bits are 10 continue a UTF-8 character, so "µ" is kept or dropped whole.
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    // Measured with the "…" already added, so the cut text still fits. If not even one character
    // fits, the result is the "…" alone, whatever its width.
    if (text_width(out + s.substr(i, n) + "…", text_size) > width) break;
    out += s.substr(i, n);
    i += n;
  }
  return out + "…";
}

// A note in lines no wider than `width`, broken at its blanks.
std::vector<legend_note> wrapped(const legend_note& note, double width) {
  if (text_width(note.text, text_size) <= width) return {note};
  std::vector<legend_note> lines;
  std::string line;
  std::size_t start = 0;
  while (start <= note.text.size()) {
    std::size_t blank = note.text.find(' ', start);
    // At the last word `blank` is npos, and as a count that takes the rest of the text.
    std::string word = note.text.substr(start, blank == std::string::npos ? blank : blank - start);
    std::string longer = line;
    if (!longer.empty()) longer += ' ';
    longer += word;
    // An empty line takes its word however wide; a word too long for a line is shortened by
    // `cut_to` at the end.
    if (!line.empty() && text_width(longer, text_size) > width) {
      lines.push_back({line, note.fill});
      line = word;
    } else {
      line = longer;
    }
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  if (!line.empty()) lines.push_back({line, note.fill});
  for (legend_note& n : lines) n.text = cut_to(n.text, width);
  return lines;
}

}  // namespace

// Shortens names and rewraps notes in place, then places the entries left to right in rows. The
// layout points into `entries`, so the vector must outlive it and not be resized before
// `draw_legend` is done.
legend_layout lay_out_legend(std::vector<legend_entry>& entries) {
  const double em = text_size, room = right - left - 2 * legend_pad * em;
  for (legend_entry& e : entries) {
    double text_room = room - (e.stroke.empty() ? 0 : (legend_sample + legend_gap) * em);
    e.name = cut_to(e.name, text_room);
    std::vector<legend_note> notes;
    for (const legend_note& n : e.notes)
      for (legend_note& line : wrapped(n, text_room)) notes.push_back(std::move(line));
    e.notes = std::move(notes);
  }
  legend_layout l;
  double x = 0, row_top = 0, row_lines = 0;
  for (const legend_entry& e : entries) {
    double text = text_width(e.name, em);
    for (const legend_note& n : e.notes) text = std::max(text, text_width(n.text, em));
    double w = (e.stroke.empty() ? 0 : (legend_sample + legend_gap) * em) + text;
    double lines = 1.0 + static_cast<double>(e.notes.size());
    // With `x > 0`, a `new_row` on the very first entry leaves no empty row above it.
    if (x > 0 && (e.new_row || x + w > room)) {
      // A row is as high as its tallest entry: beside an entry with two notes, one without any
      // still moves the next row down three lines.
      row_top += row_lines * legend_line * em;
      x = row_lines = 0;
    }
    l.entries.push_back(
        {&e, legend_pad * em + x, legend_pad * em + row_top + (legend_line - descent - 0.2) * em});
    // Taken before `legend_apart` is added, so the gap after a row's last entry doesn't widen the
    // box.
    l.width = std::max(l.width, x + w);
    x += w + legend_apart * em;
    row_lines = std::max(row_lines, lines);
  }
  l.width = std::min(l.width, room) + 2 * legend_pad * em;
  // `row_top` is still the last row's top, so that row's lines are added here.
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
      // Dots, squares and stars ignore the stroke's value: there it only says that a sample is
      // drawn.
      switch (e.sample) {
        case sample_kind::line: w.line(x, cy, x + legend_sample * em, cy, e.stroke); break;
        case sample_kind::dot: draw_peak_mark(w, {cx, cy}, "#333"); break;
        case sample_kind::square: draw_crossing_mark(w, {cx, cy}, "#333"); break;
        case sample_kind::observed: draw_observed_mark(w, {cx, cy}); break;
        case sample_kind::group:
          w.line(x, cy, x + legend_sample * em, cy, e.stroke);
          draw_group_mark(w, {cx, cy}, e.group);
          break;
      }
      // The same offset for every kind of sample, matching the room `lay_out_legend` set aside.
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
