// What a sweep runs: albedo and distance pairs, from the command line, a
// grid of values or a file, each with the name of its folder. Everything is
// checked here, before anything runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One run: the albedo and the distance as the text the program is given
// (as typed, or as a range writes them), and its folder's name.
struct sweep_run {
  std::string albedo, distance, name;
};

// Longest sweep: beyond this, a range is a slip of the fingers.
inline constexpr std::size_t max_runs = 10000;

// A value: a decimal number, finite, as the program reads one (a sign, digits
// with a point, an exponent). False with the reason in err.
bool check_value(std::string_view text, std::string& err);

// The value of a text check_value accepts.
double value_of(std::string_view text);

// "0.3,1.5": split at its one comma. "0,3,1,5" (decimal commas) and
// anything but two values are refused.
bool parse_pair(std::string_view text, sweep_run& run, std::string& err);

// A list "0.39,0.72,1" (each value's text kept) or a range
// "start:stop:step": start + i*step up to stop, stop included within half
// a step, each written with as many decimals as the step has.
bool parse_values(std::string_view text, std::vector<std::string>& values, std::string& err);

// The lines of a file of runs, "albedo distance [name]", blanks between;
// '#' begins a comment, and blank lines are skipped. err names the line.
bool parse_run_file(std::string_view content, std::vector<sweep_run>& runs, std::string& err);

// The folder a run gets when none is named: a0.3_d1.5.
std::string default_name(const sweep_run& run);

// A folder's name: not empty, no path separator, no "..", nothing a folder
// name cannot hold on either system (control characters, : * ? " < > |),
// not ending in a dot or a blank, and none of the sweep's own files.
bool check_name(std::string_view name, std::string& err);
