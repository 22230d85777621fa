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
  std::string body = {};  // the catalogue's body it is, named in its group's legend
};

// A temperature observed on a body, where it stands: its distance, and a
// label of its body and kind, short, such as "Luna máx." or "Venus media".
struct observed_mark {
  double distance, t;
  std::string label;
};
struct body;
// A body's observed temperatures at its distance (AU).
void add_observations(const body& b, double distance, std::vector<observed_mark>& out);

// Past a few runs an overlay of spectra is unreadable: the temperatures
// against distance instead, a line per albedo, and with `by_albedo` (a grid
// of both) a second panel against albedo, a line per distance. Runs
// without finite temperatures are left out, and said to be. Observed
// temperatures are marks of their own beside the model's lines, each
// labelled with its body and kind.
svg_picture render_temperatures(const std::vector<temperature_point>& points, bool by_albedo,
                                std::string_view description,
                                const std::vector<observed_mark>& observed = {});
