// The legend: its entries (a sample of a line, a dot or a square, a name
// and notes under it), laid out side by side in rows under the plot, and
// drawn on white as the rest of the text.
#pragma once

#include <string>
#include <vector>

#include "svg_text.h"

namespace svg {

// A line of the legend: a sample of a curve's line (or none), a name and,
// below it, notes.
struct legend_note {
  std::string text;
  const char* fill;
};
enum class sample_kind { line, dot, square, group, observed };
struct legend_entry {
  std::string name;
  std::vector<legend_note> notes;
  std::string stroke;  // the sample line's; empty for an entry without a sample
  const char* fill = "#222";
  bool new_row = false;  // starts a row of its own
  sample_kind sample = sample_kind::line;
  std::size_t group = 0;  // sample_kind::group: a line with group k's mark on it
};

// The line of a curve that is not in the picture.
constexpr const char* absent_stroke = "stroke=\"#aaa\" stroke-width=\"2\" stroke-dasharray=\"3 3\"";
// A table cut short and drawn all the same (--partial) says so in red,
// 7.3:1 against the white.
constexpr const char* alarm = "#b00000";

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

// Notes too wide for a row are broken into lines at their blanks, and a
// word or a name too wide alone is cut short with "…", so that the legend
// never runs off the picture.
legend_layout lay_out_legend(std::vector<legend_entry>& entries);

// Under the plot, centred on it, its top at y0.
void draw_legend(svg_writer& w, const legend_layout& l, double y0);

}  // namespace svg
