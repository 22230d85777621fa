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

std::string default_image(std::string_view data, path_rules rules) {
  if (data == "-") return "quelmarin.svg";
  std::string_view folder = folder_part(data, rules);
  std::string_view name = data.substr(folder.size());
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(folder) + std::string(name) + ".svg";
}
