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
// Why a curve has nothing to draw, as "todos sus valores son NaN".
std::string missing_reason(const curve_summary& c, std::size_t rows);
// Values of a drawn curve left out other than at the floor, as
// "12 NaN, 3 infinitos"; empty when there are none.
std::string left_out(const curve_summary& c);
// 0.5012 (µm) from metres.
std::string micrometres(double lambda, int digits);
