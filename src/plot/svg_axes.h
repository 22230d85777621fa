// Axes and ticks: the spectrum's log-log axes chosen to hold every run
// drawn, their grid, ticks and labels; linear axes in whole steps.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "analysis.h"
#include "svg_text.h"

namespace svg {

constexpr int decades_shown = 20;
// The decade past the largest double (1.8e308): the flux axis never rises
// beyond it, whatever a file holds. Wavelengths are doubles: their axis
// lies within 1e-324 and 1e309 as it is.
constexpr int top_decade = 309;

struct axes {
  int x0, x1;     // decades of wavelength (m) at the left and right edges
  int y0, y1;     // decades of flux at the bottom and top edges
  double bottom;  // the plot area's bottom edge
  double x(double lambda) const {
    return left + (std::log10(lambda) - x0) / (x1 - x0) * (right - left);
  }
  double y(double flux) const {
    return bottom - (std::log10(flux) - y0) / (y1 - y0) * (bottom - top);
  }
};

// Decades between labels, so that labels stay `min_px` apart.
int label_step(double px_per_decade, double min_px);
bool on_step(int d, int step);

// Wavelengths from the tables' decades; flux from the largest value down
// twenty decades, further where a curve's peak lies lower, never below the
// picture's floor nor above `top_decade`. Several runs share one pair of
// axes that holds them all.
axes choose_axes(const std::vector<const spectrum_summary*>& runs, double bottom);

// The grid, the ticks each decade, the labels in powers of ten, the metre
// axis below and the micrometre one above, the flux's on the left.
void draw_axes(svg_writer& w, const axes& a);

// A linear axis from lo to hi in whole steps of 1, 2 or 5 times a power of
// ten, about six of them.
struct linear_axis {
  double lo, hi, step;
  int decimals;  // of the step, for its labels
};

linear_axis nice_axis(double lo, double hi);

// An axis of the temperature picture, logarithmic over whole decades or
// linear in nice steps, between two pixel positions.
struct scale {
  bool logarithmic;
  double lo, hi;  // decades of the value, or the value itself
  double step;    // linear: between ticks
  int decimals;   // linear: of the labels
  double p0, p1;  // where lo and hi stand
  double at(double v) const {
    double t = logarithmic ? (std::log10(v) - lo) / (hi - lo) : (v - lo) / (hi - lo);
    return p0 + t * (p1 - p0);
  }
};
scale log_scale(double vmin, double vmax, double p0, double p1);
scale linear_scale(double vmin, double vmax, double p0, double p1);
// 10^d as a plain number: 0.01, 1, 100, 100000.
std::string decade_text(int d);

// A panel's frame, its grid and ticks (a logarithmic axis has one each
// decade and small ones at 2 to 9 where they stay apart), its labels kept
// inside the picture, and its two titles.
void draw_panel_axes(svg_writer& w, const scale& x, const scale& y, const std::string& x_title,
                     const std::string& y_title);

}  // namespace svg
