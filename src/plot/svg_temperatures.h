// The temperature picture: many runs' equilibrium temperatures against the
// distance (and, for a grid of albedos, against the albedo), as SVG.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "svg.h"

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
