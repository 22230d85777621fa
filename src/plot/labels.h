// Texts the picture, the summary and the reader's messages share: numbers,
// and the curves' Spanish names and notes.
#pragma once

#include <cstddef>
#include <string>

#include "analysis.h"

// "reflejada", "emitida, rotador rápido", "emitida, rotador lento".
const char* curve_name(int curve);
// A temperature in four significant digits, as the wavelengths: 208.2,
// 0.8060, 2.550e+06, 0, NaN, +Infinity.
std::string temperature_text(double t);
// What a run read back closer to the Sun than its radius is told.
const char* inside_sun_text();
// A number with `digits` significant digits, as 0.501 or 1.37e+09.
std::string number_text(double v, int digits);
// A finite number with `decimals` digits after the point, as 208.2.
std::string fixed_text(double v, int decimals);
// A number in exactly `digits` significant digits, trailing zeros kept, so
// that the digits shown are the digits known: 13.80, 2.396e+08, 0.001000.
// Plain from 1e-4 up to 10^digits, with an exponent outside.
std::string significant_text(double v, int digits);
// A wavelength in `digits` significant digits, in the unit that fits it:
// 0.9556 nm, 501.2 nm, 13.80 µm, 1.000 mm, 100.0 m; metres with an exponent
// below 1 pm and from 10 km.
std::string wavelength_text(double lambda, int digits);
// The fewest significant digits (at most `digits`) that give v to `digits`
// digits, plain where that is short: 0.3, 5.2, 1, 100, 0.05, 1e-07.
std::string shortest_text(double v, int digits);
// The run that made the table, or why it cannot be told: "albedo 0.3,
// distancia 1.5 UA".
std::string run_text(const spectrum_summary& s);
// A curve's peak as the picture marks it, where the summary and the CSV
// give it: Wien's b / T on the curve ("pico 13.92 µm"); beyond the table
// ("pico fuera de la tabla (Wien 1.136 nm)"), marked on the table's edge;
// the table's row where there is no Wien's peak ("pico (fila) 13.80 µm").
std::string peak_label(const curve_summary& c, int digits);
// The wavelength and flux the peak's mark stands at.
double peak_mark_lambda(const curve_summary& c);
double peak_mark_flux(const curve_summary& c);
// Why a curve has nothing to draw, as "todos sus valores son NaN".
std::string missing_reason(const curve_summary& c, std::size_t rows);
// Values of a drawn curve left out other than at the floor, as
// "12 NaN, 3 infinitos"; empty when there are none.
std::string left_out(const curve_summary& c);
// 0.5012 (µm) from metres.
std::string micrometres(double lambda, int digits);
