// Texts the picture, the summary and the reader's messages share: numbers,
// and the curves' Spanish names and notes.
#pragma once

#include <cstddef>
#include <string>

#include "analysis.h"

// "reflejada", "emitida, rotador rápido", "emitida, rotador lento".
const char* curve_name(int curve);
// A temperature as a reader wants it: 208.2, 2.55e+102, NaN, +Infinity.
std::string temperature_text(double t);
// A number with `digits` significant digits, as 0.501 or 1.37e+09.
std::string number_text(double v, int digits);
// A finite number with `decimals` digits after the point, as 208.2.
std::string fixed_text(double v, int decimals);
// A number in exactly `digits` significant digits, trailing zeros kept, so
// that the digits shown are the digits known: 13.80, 2.396e+08, 0.001000.
// Plain from 1e-4 up to 10^digits, with an exponent outside.
std::string significant_text(double v, int digits);
// A wavelength in `digits` significant digits, in the unit that fits it:
// 501.2 nm, 13.80 µm, 1.000 mm, 100.0 m; metres with an exponent below
// 1 nm and from 10 km.
std::string wavelength_text(double lambda, int digits);
// The fewest significant digits (at most `digits`) that give v to `digits`
// digits, plain where that is short: 0.3, 5.2, 1, 100, 0.05, 1e-07.
std::string shortest_text(double v, int digits);
// The run that made the table, or why it cannot be told: "albedo 0.3,
// distancia 1.5 UA".
std::string run_text(const spectrum_summary& s);
// Why a curve has nothing to draw, as "todos sus valores son NaN".
std::string missing_reason(const curve_summary& c, std::size_t rows);
// Values of a drawn curve left out other than at the floor, as
// "12 NaN, 3 infinitos"; empty when there are none.
std::string left_out(const curve_summary& c);
// 0.5012 (µm) from metres.
std::string micrometres(double lambda, int digits);
