// The renderer of a build without librsvg: SVG alone.
#include "render.h"

bool renders(image_format f) { return f == image_format::svg; }

bool render_image(std::string_view /*svg*/, image_format /*f*/, int /*width*/, int /*height*/,
                  std::string& /*bytes*/, std::string& err) {
  err = no_renderer;
  return false;
}
