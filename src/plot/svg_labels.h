// Label placement: the peaks' dots and the crossings' squares on the
// curves, and their labels set near them, clear of one another, of the
// marks and of the curves' strokes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis.h"
#include "svg_axes.h"
#include "svg_curves.h"
#include "svg_text.h"

namespace svg {

// A peak or a crossing to mark and label.
struct mark {
  point p;
  curve_ref ref;
  bool crossing;
  std::string label;
  double prefer;                 // direction of the label, degrees counterclockwise from east
  const char* colour = nullptr;  // its label's, where it is not its curve's
};

// A peak's dot and a crossing's square reach this far from their point.
constexpr double mark_radius = 6;
// The labels' wavelengths, in the summary's digits.
constexpr int mark_digits = 4;

// A peak is a dot, a crossing a square, in the curve's colour.
void draw_peak_mark(svg_writer& w, point p, const char* colour);
void draw_crossing_mark(svg_writer& w, point p, const char* colour);
// The mark of group k of the temperature picture, in its colour: a circle,
// square, triangle, diamond, triangle pointing down or hexagon, filled for
// the first six groups, hollow for the next six.
void draw_group_mark(svg_writer& w, point p, std::size_t k);

// Marks where they fit inside the plot area (a peak on the bottom edge is
// below the picture), labelled as the summary gives them. Of several runs,
// the reflected peaks are left out: each is the Sun's, at one wavelength
// for every run.
void collect_marks(std::vector<mark>& marks, const spectrum_summary& s, const axes& a,
                   std::size_t run, bool overlay);

// Labels for marks already drawn, inside `inner`, clear of one another,
// of the marks and, where they can be, of the curves.
void place_labels(svg_writer& w, const std::vector<mark>& marks, const curve_set& curves,
                  const box& inner);

// An observed temperature's mark: a star, dark, for any group.
void draw_observed_mark(svg_writer& w, point p);

// The marks, and with `labelled` their labels; several runs' go
// unlabelled: the legend gives their wavelengths.
void draw_marks(svg_writer& w, const std::vector<mark>& marks, const axes& a,
                const curve_set& curves, bool labelled);

}  // namespace svg
