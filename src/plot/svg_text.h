// Text and colour in the pictures: the page they are drawn on, the size
// every text keeps, a text's width, its escaping into XML, the colours and
// lines of the curves and of the runs, and the writer of SVG elements.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "analysis.h"

inline constexpr int image_width = 960;
inline constexpr int image_height = 720;

namespace svg {

// Every text is at least a fortieth of the image's width: 12 px when the
// picture is shown 480 px wide, as in a column of a report.
constexpr double text_size = image_width / 40.0;
constexpr double title_size = text_size + 4;

// The plot area inside the image: room for the title and the micrometre
// axis above and the flux's labels on the left. Its bottom edge leaves
// room for the metre axis and, under it, the legend (axes::bottom).
constexpr double left = 128, right = 928, top = 128;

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
extern const curve_style style[curve_count];
// One hue per run, each at least 5.4:1 against the white; past eight they
// come round again, and the legend tells the runs apart.
extern const char* const run_colours[8];
inline constexpr std::size_t run_colour_count = 8;

// Which curve of which run, and so its stroke.
struct curve_ref {
  std::size_t run;
  int curve;
  bool overlay;  // one of several runs
};
const char* colour_of(const curve_ref& r);
std::string stroke_text(const char* colour, int curve);
// The stroke of a curve's line, in the legend as in the plot.
std::string stroke_of(const curve_ref& r);
// Groups of runs in the temperature picture: twelve colours (each at least
// 4.5:1 against the white), each with a mark of its own (six shapes, filled
// or hollow), so that twelve groups differ also in grey print.
inline constexpr std::size_t group_count = 12;
extern const char* const group_colours[group_count];

// Grey text: notes, and what the picture lacks (5.7:1 against white).
constexpr const char* muted = "#666";

// Coordinates to a tenth of a pixel.
std::string num(double v);

// A text as XML character data or an attribute's value: well-formed UTF-8
// whatever it holds, a byte that is no character, or a character XML does
// not take, as U+FFFD.
void escape_into(std::string& out, std::string_view s);

// A line of text: its height, and the part of it below the baseline, in
// em, as DejaVu Sans has them (ascenders 0.76, descenders 0.24).
constexpr double line_box = 1, descent = 0.24;
// White round a label's letters, so that a grid line or a curve behind
// them leaves them as readable as on the background.
constexpr const char* halo =
    "stroke=\"#fff\" stroke-width=\"6\" stroke-linejoin=\"round\" paint-order=\"stroke\"";

// Width of a text at a font size, a little over what DejaVu Sans and
// Verdana take: about what their bold takes.
double text_width(std::string_view s, double font);

// 10 to the power n, with the exponent in superscript characters.
std::string power_of_ten(int n);

struct svg_writer {
  std::string out;
  void raw(std::string_view s) { out += s; }
  void text(double x, double y, std::string_view s, std::string_view attrs = {});
  void line(double x1, double y1, double x2, double y2, std::string_view attrs);
};

// The title across the top: smaller where it would not fit across the
// picture, but never below the smallest text; past that, in two lines,
// broken after its first ": " (the second line cut short with "…" if it
// must be).
void draw_title(svg_writer& w, const std::string& title);

// The picture's root, its title and description for readers without it,
// and the white it stands on.
void begin_picture(svg_writer& w, int height, const std::string& title,
                   std::string_view description);

}  // namespace svg
