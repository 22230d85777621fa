// Axes and ticks.
#include "svg_axes.h"

#include <algorithm>
#include <cmath>

#include "labels.h"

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
    // Room above the highest peak for its label, but never past the
    // decades doubles reach: a plot too short to give that room would
    // raise the axis for ever.
    for (a.y1 = static_cast<int>(std::ceil(l));; ++a.y1) {
      a.y0 = std::max(std::min(a.y1 - decades_shown, low), picture_floor_decade);
      a.y1 = std::max(a.y1, a.y0 + 2);
      if (a.y1 >= top_decade || a.y(high) >= top + (line_box + 0.5) * text_size) break;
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
  double raw = (hi - lo) / 6;
  // A range too narrow for a step of normal doubles, or wider than the
  // largest double, is one step, its ends as they are.
  if (!std::isnormal(raw)) return {lo, hi, hi - lo, 0};
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  double first = std::floor(lo / step + 1e-9) * step, last = std::ceil(hi / step - 1e-9) * step;
  // Rounded out past the largest double, an end stays where it was.
  return {std::isfinite(first) ? first : lo, std::isfinite(last) ? last : hi, step, decimals};
}

scale log_scale(double vmin, double vmax, double p0, double p1) {
  double lo = std::floor(std::log10(vmin) + 1e-9), hi = std::ceil(std::log10(vmax) - 1e-9);
  if (!(hi > lo)) {
    lo -= 1;
    hi += 1;
  }
  // The ticks stand at powers of ten, which are doubles from 1e-323 to
  // 1e308: the scale stays within them whatever the values (0, none).
  constexpr double lowest = -323, highest = 308;
  lo = !(lo >= lowest) ? lowest : std::min(lo, highest - 1);
  hi = !(hi <= highest) ? highest : std::max(hi, lo + 1);
  return {true, lo, hi, 1, 0, p0, p1};
}

scale linear_scale(double vmin, double vmax, double p0, double p1) {
  linear_axis a = nice_axis(vmin, vmax);
  return {false, a.lo, a.hi, a.step, a.decimals, p0, p1};
}

std::string decade_text(int d) {
  if (d >= 0) return "1" + std::string(static_cast<std::size_t>(d), '0');
  return "0." + std::string(static_cast<std::size_t>(-d - 1), '0') + "1";
}

namespace {

// A linear axis has about six steps; a step lost in the rounding of values
// far larger than it would add nothing, for ever.
constexpr std::size_t max_linear_ticks = 100;

struct tick {
  double value;
  std::string label;  // empty for a small tick
};

std::vector<tick> ticks_of(const scale& s, double min_px) {
  std::vector<tick> out;
  if (s.logarithmic) {
    double per_decade = std::fabs(s.p1 - s.p0) / (s.hi - s.lo);
    int step = label_step(per_decade, min_px);
    for (int d = static_cast<int>(s.lo); d <= static_cast<int>(s.hi); ++d) {
      out.push_back({std::pow(10.0, d), on_step(d, step) ? decade_text(d) : std::string()});
      if (d < s.hi && per_decade >= 80)
        for (int m = 2; m <= 9; ++m) out.push_back({m * std::pow(10.0, d), {}});
    }
  } else {
    for (double v = s.lo;
         std::isfinite(v) && v <= s.hi + s.step / 2 && out.size() <= max_linear_ticks; v += s.step)
      out.push_back({v, fixed_text(v, s.decimals)});
  }
  return out;
}

}  // namespace

void draw_panel_axes(svg_writer& w, const scale& x, const scale& y, const std::string& x_title,
                     const std::string& y_title) {
  const double x0 = x.p0, x1 = x.p1, y0 = y.p1, y1 = y.p0;  // y0 the top
  std::vector<tick> xt = ticks_of(x, 3.5 * text_size), yt = ticks_of(y, 2 * text_size);
  w.raw("<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n");
  for (const tick& t : xt)
    if (!t.label.empty() && x.at(t.value) > x0 + 0.5 && x.at(t.value) < x1 - 0.5)
      w.line(x.at(t.value), y0, x.at(t.value), y1, "");
  for (const tick& t : yt)
    if (!t.label.empty() && y.at(t.value) < y1 - 0.5 && y.at(t.value) > y0 + 0.5)
      w.line(x0, y.at(t.value), x1, y.at(t.value), "");
  w.raw("</g>\n<g stroke=\"#333\" stroke-width=\"1\">\n");
  for (const tick& t : xt) {
    double len = t.label.empty() ? 3 : 6;
    w.line(x.at(t.value), y1, x.at(t.value), y1 - len, "");
  }
  for (const tick& t : yt) {
    double len = t.label.empty() ? 3 : 6;
    w.line(x0, y.at(t.value), x0 + len, y.at(t.value), "");
  }
  w.raw("</g>\n<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(x1 - x0) +
        "\" height=\"" + num(y1 - y0) +
        "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1.2\"/>\n");
  w.raw("<g font-size=\"" + num(text_size) + "\" fill=\"#222\">\n");
  for (const tick& t : xt) {
    if (t.label.empty()) continue;
    // Centred under its tick, but kept inside the picture.
    double half = text_width(t.label, text_size) / 2;
    double at = std::clamp(x.at(t.value), half + 2, image_width - half - 2);
    w.text(at, y1 + 1.3 * text_size, t.label, "text-anchor=\"middle\"");
  }
  for (const tick& t : yt)
    if (!t.label.empty())
      w.text(x0 - 0.4 * text_size, y.at(t.value) + 0.35 * text_size, t.label,
             "text-anchor=\"end\"");
  w.text((x0 + x1) / 2, y1 + 2.75 * text_size, x_title, "text-anchor=\"middle\"");
  w.text(0, 0, y_title,
         "text-anchor=\"middle\" transform=\"translate(" + num(1.25 * text_size) + " " +
             num((y0 + y1) / 2) + ") rotate(-90)\"");
  w.raw("</g>\n");
}

}  // namespace svg
