// The picture: the three curves of a table on log-log axes, as SVG.
#pragma once

#include <string>
#include <string_view>

#include "analysis.h"

inline constexpr int image_width = 960;
inline constexpr int image_height = 720;

// `description` goes into the image's <desc>, for readers without the picture.
std::string render_svg(const spectrum_table& t, const spectrum_summary& s,
                       std::string_view description);
