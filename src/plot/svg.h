// The spectrum picture: the three curves of a table, or of several, on
// log-log axes, as SVG sized for a report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "svg_text.h"

// Past this many runs the peaks and crossings are left to the summary: their
// labels would crowd the picture.
inline constexpr std::size_t marked_runs = 3;

// Several runs share one pair of axes, each in its colour, the curves told
// apart by their lines; one run has its curves in a colour each.
// `description` goes into the image's <desc>, for readers without the picture.
std::string render_svg(const spectrum_table& t, const spectrum_summary& s,
                       std::string_view description);
std::string render_svg(const std::vector<named_run>& runs, std::string_view description);

// The picture with its size: image_width wide, and image_height high but
// for several runs whose legend needs more.
struct svg_picture {
  std::string svg;
  int width, height;
};
svg_picture render_picture(const std::vector<named_run>& runs, std::string_view description);
