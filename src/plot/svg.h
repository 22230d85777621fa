// The picture: the three curves of a table on log-log axes, as SVG.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"

inline constexpr int image_width = 960;
inline constexpr int image_height = 720;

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

// A run among many, for the picture of their temperatures: the albedo and
// the distance as given, and as numbers.
struct temperature_point {
  double albedo, distance, t_fast, t_slow;
  std::string albedo_text, distance_text;
};

// Past a few runs an overlay of spectra is unreadable: the temperatures
// against distance instead, a line per albedo, and with `by_albedo` (a grid
// of both) a second panel against albedo, a line per distance. Runs
// without finite temperatures are left out, and said to be.
svg_picture render_temperatures(const std::vector<temperature_point>& points, bool by_albedo,
                                std::string_view description);
