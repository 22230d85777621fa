// The picture in the format its name asks for: SVG as drawn, or PNG and
// PDF rendered from that very SVG by librsvg, so that every format shows
// the same picture. One renderer per build, chosen by CMake:
// render_rsvg.cpp where pkg-config finds librsvg, else render_none.cpp,
// which renders nothing (so on Windows).
#pragma once

#include <string>
#include <string_view>

enum class image_format { svg, png, pdf };

// By the extension of the name's last part, in any case: ".png" and
// ".pdf"; SVG for any other name, "-" and a name without one (".png"
// alone is a hidden file's name).
image_format format_for(std::string_view path);

// What a build without librsvg (every Windows build) says when asked for
// PNG or PDF, in the students' language, with the way to a PDF it has.
inline constexpr const char* no_renderer =
    "esta versión escribe solo imágenes SVG, no PNG ni PDF; para un PDF, abra el SVG en un "
    "navegador e imprímalo como PDF";

// Does this build render the format? SVG always.
bool renders(image_format f);

// The SVG as a PNG of width x height pixels, or as a one-page PDF of that
// size at 96 pixels to the inch (a 960-pixel picture is 10 inches wide).
// False with the reason in err, bytes then unspecified.
bool render_image(std::string_view svg, image_format f, int width, int height, std::string& bytes,
                  std::string& err);
