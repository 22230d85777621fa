// File names taken apart, on the standard library alone, so that either
// system's rules can be checked on any system.
#include "paths.h"

namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string_view folder_part(std::string_view path, path_rules rules) {
  bool windows = rules == path_rules::windows;
  // npos + 1 is 0: no separator, no folder part.
  std::size_t cut = (windows ? path.find_last_of("/\\") : path.rfind('/')) + 1;
  // "C:name" is name in drive C's current folder: the drive is its folder.
  if (windows && cut < 2 && path.size() >= 2 && path[1] == ':' && is_drive_letter(path[0])) cut = 2;
  return path.substr(0, cut);
}

namespace {

// A name without its folder, split at its last extension's dot (a leading
// dot begins the name).
struct name_parts {
  std::string_view folder, stem, extension;
};

name_parts parts_of(std::string_view path, path_rules rules) {
  std::string_view folder = folder_part(path, rules);
  std::string_view name = path.substr(folder.size());
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return {folder, name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string default_image(std::string_view data, path_rules rules) {
  if (data == "-") return "quelmarin.svg";
  name_parts p = parts_of(data, rules);
  return std::string(p.folder) + std::string(p.stem) + ".svg";
}

std::string default_comparison_image(std::string_view first, path_rules rules) {
  std::string_view folder = first == "-" ? std::string_view() : folder_part(first, rules);
  return std::string(folder) + "comparacion.svg";
}

std::string csv_for(std::string_view out, std::string_view data, path_rules rules) {
  name_parts o = parts_of(out, rules);
  std::string_view stem = data == "-" ? "entrada" : parts_of(data, rules).stem;
  return std::string(o.folder) + std::string(o.stem) + "-" + std::string(stem) +
         std::string(o.extension);
}
