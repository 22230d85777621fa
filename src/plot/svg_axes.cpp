// Axes and ticks.
#include "svg_axes.h"

#include <algorithm>
#include <cmath>

namespace svg {

int label_step(double px_per_decade, double min_px) {
  static const int steps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
  for (int s : steps)
    if (px_per_decade * s >= min_px) return s;
  return 1000;
}

bool on_step(int d, int step) { return d % step == 0; }

axes choose_axes(const std::vector<const spectrum_summary*>& runs, double bottom) {
  axes a{-8, 2, -20, 0, bottom};
  bool any_lambda = false;
  double lambda_min = 0, lambda_max = 0;
  for (const spectrum_summary* s : runs) {
    if (s->wavelength_rows == 0) continue;
    lambda_min = any_lambda ? std::min(lambda_min, s->lambda_min) : s->lambda_min;
    lambda_max = any_lambda ? std::max(lambda_max, s->lambda_max) : s->lambda_max;
    any_lambda = true;
  }
  if (any_lambda) {
    a.x0 = static_cast<int>(std::floor(std::log10(lambda_min)));
    a.x1 = static_cast<int>(std::ceil(std::log10(lambda_max)));
    if (a.x1 <= a.x0) {
      --a.x0;
      ++a.x1;
    }
  }
  double high = 0, lowest_peak = 0;
  bool any = false;
  for (const spectrum_summary* s : runs)
    for (const curve_summary& c : s->curves) {
      if (c.drawn == 0) continue;
      if (!any || c.peak_flux > high) high = c.peak_flux;
      if (!any || c.peak_flux < lowest_peak) lowest_peak = c.peak_flux;
      any = true;
    }
  if (any) {
    double l = std::log10(high);
    // Four decades under the lowest peak, so that its curve shows its shape.
    int low = static_cast<int>(std::floor(std::log10(lowest_peak))) - 4;
    // Room above the highest peak for its label.
    for (a.y1 = static_cast<int>(std::ceil(l));; ++a.y1) {
      a.y0 = std::max(std::min(a.y1 - decades_shown, low), picture_floor_decade);
      a.y1 = std::max(a.y1, a.y0 + 2);
      if (a.y(high) >= top + (line_box + 0.5) * text_size) break;
    }
  }
  return a;
}

void draw_axes(svg_writer& w, const axes& a) {
  const double bottom = a.bottom;
  double xpd = (right - left) / (a.x1 - a.x0);
  double ypd = (bottom - top) / (a.y1 - a.y0);
  // Labels 3.5 em from one to the next across (an em or more between
  // them), 2.5 em upwards.
  int xs = label_step(xpd, 3.5 * text_size), ys = label_step(ypd, 2.5 * text_size);
  w.raw("<g id=\"ejes\">\n");
  w.raw("<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n");
  for (int d = a.x0 + 1; d < a.x1; ++d)
    if (on_step(d, xs)) w.line(left + (d - a.x0) * xpd, top, left + (d - a.x0) * xpd, bottom, "");
  for (int d = a.y0 + 1; d < a.y1; ++d)
    if (on_step(d, ys))
      w.line(left, bottom - (d - a.y0) * ypd, right, bottom - (d - a.y0) * ypd, "");
  w.raw("</g>\n<g stroke=\"#333\" stroke-width=\"1\">\n");
  // A tick each decade where they stay apart, else at the labels only.
  for (int d = a.x0; d <= a.x1; ++d) {
    if (xpd < 4 && !on_step(d, xs)) continue;
    double x = left + (d - a.x0) * xpd, len = on_step(d, xs) ? 6 : 3;
    w.line(x, bottom, x, bottom - len, "");
    w.line(x, top, x, top + len, "");
  }
  for (int d = a.y0; d <= a.y1; ++d) {
    if (ypd < 4 && !on_step(d, ys)) continue;
    double y = bottom - (d - a.y0) * ypd, len = on_step(d, ys) ? 6 : 3;
    w.line(left, y, left + len, y, "");
    w.line(right, y, right - len, y, "");
  }
  w.raw("</g>\n<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(right - left) +
        "\" height=\"" + num(bottom - top) +
        "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1.2\"/>\n");
  w.raw("<g font-size=\"" + num(text_size) + "\" fill=\"#222\">\n");
  for (int d = a.x0; d <= a.x1; ++d) {
    if (!on_step(d, xs)) continue;
    double x = left + (d - a.x0) * xpd;
    w.text(x, bottom + 1.3 * text_size, power_of_ten(d), "text-anchor=\"middle\"");
    w.text(x, top - 0.5 * text_size, power_of_ten(d + 6), "text-anchor=\"middle\"");
  }
  for (int d = a.y0; d <= a.y1; ++d)
    if (on_step(d, ys))
      w.text(left - 0.4 * text_size, bottom - (d - a.y0) * ypd + 0.35 * text_size, power_of_ten(d),
             "text-anchor=\"end\"");
  w.text((left + right) / 2, bottom + 2.75 * text_size, "longitud de onda λ (m)",
         "text-anchor=\"middle\"");
  w.text((left + right) / 2, top - 1.9 * text_size, "longitud de onda λ (µm)",
         "text-anchor=\"middle\"");
  w.text(0, 0, "flujo espectral (W m⁻² m⁻¹)",
         "text-anchor=\"middle\" transform=\"translate(" + num(1.25 * text_size) + " " +
             num((top + bottom) / 2) + ") rotate(-90)\"");
  w.raw("</g>\n</g>\n");
}

linear_axis nice_axis(double lo, double hi) {
  if (!(hi > lo)) {
    double pad = lo == 0 ? 1 : std::fabs(lo) / 10;
    lo -= pad;
    hi += pad;
  }
  double raw = (hi - lo) / 6, power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  return {std::floor(lo / step + 1e-9) * step, std::ceil(hi / step - 1e-9) * step, step, decimals};
}

}  // namespace svg
