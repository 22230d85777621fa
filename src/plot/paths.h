// File names as the companion takes them apart: where the folder part of a
// name ends, by the rules of the system built for or of either system.
#pragma once

#include <string>
#include <string_view>

// POSIX: '/' alone separates. Windows: '/' and '\' both do, and a leading
// drive letter ("C:") names a folder of its own, the drive's current one.
enum class path_rules { posix, windows };

#ifdef _WIN32
inline constexpr path_rules native_path_rules = path_rules::windows;
#else
inline constexpr path_rules native_path_rules = path_rules::posix;
#endif

// folder_part: the leading part of path that names its folder, with its
// last separator or the drive ("" for the current folder). A file name
// beside path is folder_part(path) followed by that name.
std::string_view folder_part(std::string_view path, path_rules rules = native_path_rules);

// default_image: where the image of a data file goes when no -o names it:
// beside the file, under its name with the last extension (if any) made
// .svg: venus.dat gives venus.svg, venus.txt venus.svg, venus venus.svg. A
// leading dot begins a name, not an extension (.venus gives .venus.svg).
// Standard input, "-", gives quelmarin.svg in the current folder.
std::string default_image(std::string_view data, path_rules rules = native_path_rules);

// default_comparison_image: the image of several runs when no -o names it:
// comparacion.svg in the folder of the first data file (the current one
// for standard input).
std::string default_comparison_image(std::string_view first, path_rules rules = native_path_rules);

// csv_for: the CSV of one of several runs, named after the CSV asked for
// and the data file's name without its extension: t.csv and venus.dat give
// t-venus.csv, in t.csv's folder; standard input gives t-entrada.csv. The
// comparison of the runs is csv_for(out, "comparacion").
std::string csv_for(std::string_view out, std::string_view data,
                    path_rules rules = native_path_rules);
