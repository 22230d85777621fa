// What a sweep runs: albedo and distance pairs, from the command line, a
// grid of values or a file, each with the name of its folder. Everything is
// checked here, before anything runs: a value a run would not read as a
// number, or would read as a number that means nothing (an albedo above 1,
// a distance of 0), and a name a folder cannot have on any disk the sweep's
// folder may be copied to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"

// One run: the albedo and the distance as the text the program is given
// (as typed, or as a range writes them), and its folder's name; for a body
// of the catalogue, which, and whether at its semi-major axis.
struct sweep_run {
  std::string albedo, distance, name;
  const body* of = nullptr;
  bool at_semi_major_axis = false;
};

// Longest sweep: beyond this, a range is a slip of the fingers.
inline constexpr std::size_t max_runs = 10000;
// Longest folder name most disks take, in bytes.
inline constexpr std::size_t max_name_bytes = 255;

// A value: one number as a run reads it (a sign, digits with a point, an
// exponent by E, D or its sign alone; the words inf, infinity and nan),
// with no separator or repeat count in it. False with the reason in err.
bool check_value(std::string_view text, std::string& err);

// The number a run reads from a text check_value accepts (1e-400 is 0,
// 1e400 infinity).
double value_of(std::string_view text);

enum class quantity { albedo, distance };

// A value the run can mean: an albedo from 0 to 1, a distance above 0 and
// finite, as the run reads them. False with the reason in err.
bool check_quantity(quantity q, std::string_view text, std::string& err);

// "0.3,1.5": split at its one comma, both values checked. "0,3,1,5"
// (decimal commas) and anything but two values are refused.
bool parse_pair(std::string_view text, sweep_run& run, std::string& err);

// A list "0.39,0.72,1" (each value's text kept) or a range
// "start:stop:step": start + i*step, computed in decimal, for as long as it
// is less than half a step past stop, each written with as many decimals as
// the start or the step has, whichever has more.
bool parse_values(std::string_view text, std::vector<std::string>& values, std::string& err);

// parse_values, then every value checked as an albedo or a distance.
bool parse_quantities(quantity q, std::string_view text, std::vector<std::string>& values,
                      std::string& err);

// The lines of a file of runs, "albedo distance [name]", blanks between;
// '#' begins a comment, and blank lines are skipped. err names the line.
bool parse_run_file(std::string_view content, std::vector<sweep_run>& runs, std::string& err);

// The runs of bodies of the catalogue: every body (an empty list) or those
// of a list "tierra,marte,luna" (names without regard to case or accents,
// tierra:2 for a body's second albedo), each at its semi-major axis in a
// folder of its key, and with `orbit` at its perihelion and aphelion too
// (tierra-perihelio, tierra-afelio). An unknown name is refused, naming
// the known ones.
bool body_runs(const catalogue& c, std::string_view list, bool orbit, std::vector<sweep_run>& runs,
               std::string& err);

// The folder a run gets when none is named: a0.3_d1.5.
std::string default_name(const sweep_run& run);

// A folder's name: not empty, at most max_name_bytes, no path separator, no
// "..", nothing a folder name cannot hold on Windows (control characters,
// : * ? " < > |), not ending in a dot or a blank, not a device name Windows
// reserves (CON, NUL, COM1, LPT1.txt...), and none of the sweep's own files.
bool check_name(std::string_view name, std::string& err);

// Every run given its default name where it has none and every name
// composed (to_nfc: "júpiter" pasted as u and U+0301 is the one folder
// "júpiter"), then the names checked, and refused when two would be one
// folder on a disk that ignores case (a and A).
bool check_runs(std::vector<sweep_run>& runs, std::string& err);

// A text in a message: quoted, and cut short past a few dozen bytes.
std::string in_quotes(std::string_view text);
