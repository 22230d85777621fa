// The ladder of temperatures between the fast rotator and the subsolar
// point, for a body of the catalogue, beside the temperatures observed on
// it: the picture a course draws of why a body is warmer or colder than
// its equilibrium.
#pragma once

#include <cstddef>
#include <string>

#include "analysis.h"
#include "catalogue.h"

// The standard thermal model's beaming parameter and emissivity, and the
// greenhouse layers of the last rung.
struct ladder_settings {
  double eta = 0.756;
  double emissivity = 0.9;
  int layers = 1;
};

// The rungs, in K, from the file's own two temperatures.
struct ladder {
  double fast, slow;  // the file's: the whole surface, the day side
  double subsolar;    // the Sun overhead, the absorbed part re-emitted on the spot: sqrt(2) fast
  double stm_factor;  // (4 / (eta epsilon))^(1/4)
  double stm;         // the standard thermal model's subsolar point: fast times stm_factor
  double greenhouse;  // under N layers, each transparent to sunlight, black in the infrared:
                      // fast times (N + 1)^(1/4)
};
ladder ladder_of(double t_fast, double t_slow, const ladder_settings& settings);

// The body a file was made from: named (--cuerpo), or the one whose albedo
// and distance (semi-major axis, perihelion or aphelion) the file's read
// back values equal to the catalogue's digits.
struct body_match {
  const body* b = nullptr;
  std::size_t albedo = 0;
  const sourced_value* distance = nullptr;
  const char* orbit = "";  // "semieje mayor", "perihelio", "afelio"
  // For a body named on the command line whose pair the file does not read
  // back as: what the file holds instead, for a warning under the heading.
  std::string not_its_file;
};
body_match match_body(const catalogue& c, const spectrum_summary& s);
// A named body: its distance is the one of the three the file's read back
// distance is nearest.
body_match named_body(const body& b, std::size_t albedo, const spectrum_summary& s);

// The summary's lines for the ladder and the observations: each rung with
// its formula in words, in four significant digits; each observed
// temperature with its kind, its source and how far it lies from the fast
// rotator, and the rung nearest it; the catalogue's reason for the gap.
std::string format_ladder(const spectrum_table& t, const body_match& m, const catalogue& c,
                          const ladder_settings& settings);
