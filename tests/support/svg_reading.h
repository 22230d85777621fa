// Reading the companion's pictures as another program reads them, for the
// picture's tests: their elements with the presentation they inherit, the
// plot area, the flux's range, the marks' labels as boxes of their letters,
// several runs drawn together, and the contrast of two colours.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "svg.h"

// "10⁻⁸" and the like, as an axis label reads.
std::string power_text(int n);

// An element of the picture: its own attributes, those it has with what it
// inherits from its groups (the presentation attributes: fill, font-size,
// stroke and the like), the id of the nearest group around it that has
// one, and a text element's text.
struct element {
  std::string name;
  std::map<std::string, std::string> own, style;
  std::string group;
  std::string text;
};

// Every element in document order; CSS, which this reading would miss, is
// refused.
std::vector<element> elements_of(const std::string& svg);
double number(const std::map<std::string, std::string>& a, const char* name);

struct rectangle {
  double x0, y0, x1, y1;
};
// The plot area: the rectangle the curves are clipped to.
rectangle plot_area(const std::vector<element>& svg);
// The decades of flux at the plot area's top and bottom edges, from where
// the labelled ticks of the left axis stand.
std::pair<double, double> flux_range(const std::string& svg);

// Several runs drawn together, their summaries kept beside them.
struct overlay {
  std::vector<spectrum_table> tables;
  std::vector<spectrum_summary> summaries;
  std::vector<named_run> runs;
  explicit overlay(std::vector<spectrum_table> t);
  std::string svg() const;
};
spectrum_table cut_table(spectrum_table t, std::size_t rows);

// The contrast of two sRGB colours written #rgb or #rrggbb, as the Web
// Content Accessibility Guidelines define it.
double luminance(std::string colour);
double contrast(const std::string& a, const std::string& b);

// How wide DejaVu Sans sets a mark's label, in em.
double label_width(const std::string& label);
// How wide DejaVu Sans (bold, 13 % wider) sets any text at a size, in
// pixels: its advance widths for ASCII, Spanish letters as their bases,
// anything else 0.7 em.
double dejavu_width(const std::string& text, double size, bool bold);

struct text_box {
  double x0, y0, x1, y1;
  std::string label;
};
struct leader {
  double x1, y1, x2, y2;
};
// The labels of the peak and crossing marks, as boxes of their letters,
// the mark points and the leader lines.
void marks_of(const std::string& svg, std::vector<text_box>& labels,
              std::vector<std::pair<double, double>>& points, std::vector<leader>& leaders);
// The legend's frame.
text_box legend_of(const std::string& svg);
bool overlap(const text_box& a, double x0, double y0, double x1, double y1);
double gap(const text_box& b, double x, double y);
// Every mark inside the plot area, every label readable beside its own.
void expect_readable_marks(const std::string& svg, std::size_t expected_marks);
