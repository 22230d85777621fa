// Which format a name asks for; the rendering itself is the build's
// renderer's (render_rsvg.cpp, render_none.cpp).
#include "render.h"

#include "paths.h"

namespace {

// Only a is folded, and only A to Z, whatever the locale; lower must already be in lower case or
// nothing matches.
bool same_letters(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

image_format format_for(std::string_view path) {
  // Without the folder, a dot in its name cannot count: "out.png/plot" leaves "plot", so SVG.
  std::string_view name = path.substr(folder_part(path).size());
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return image_format::svg;
  // For "plot." dot + 1 equals the size, which substr allows: an empty extension, so SVG.
  std::string_view extension = name.substr(dot + 1);
  if (same_letters(extension, "png")) return image_format::png;
  if (same_letters(extension, "pdf")) return image_format::pdf;
  return image_format::svg;
}
