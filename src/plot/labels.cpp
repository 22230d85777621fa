// Texts the picture, the summary and the reader's messages share: numbers,
// and the curves' Spanish names and notes.
#include "labels.h"

#include <algorithm>
#include <charconv>  // integers
#include <cmath>
#include <vector>

#include "numconv.h"

// Turns numbers and curve summaries into the Spanish text that users read. Doubles are written
// through numconv into stack buffers. significant_text, wavelength_text and shortest_text first
// round in scientific form and take the exponent from that text, so the choice of notation or unit
// agrees with the digits printed. Non-finite values are sent to number_text. The later functions
// build sentences from the summary's run kind, peak fields and per-kind counts. No state is kept
// between calls. A curve number other than the reflected or fast one is named as the slow rotator.
const char* curve_name(int curve) {
  switch (curve) {
    case curve_reflected: return "reflejada";
    case curve_fast: return "emitida, rotador rápido";
    default: return "emitida, rotador lento";
  }
}

std::string number_text(double v, int digits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Infinity" : "-Infinity";
  char buf[64];
  return std::string(buf,
                     numconv::write(buf, buf + sizeof buf, v, numconv::format::general, digits));
}

// Beside a sign, 309 digits and the point, the buffer leaves 89 decimals for the largest double.
std::string fixed_text(double v, int decimals) {
  char buf[400];  // the largest double has 309 digits before the point
  return std::string(buf,
                     numconv::write(buf, buf + sizeof buf, v, numconv::format::fixed, decimals));
}

namespace {

// The precision counts digits after the point, hence digits - 1: four significant digits are
// 1.234e+02.
std::string scientific_text(double v, int digits) {
  char buf[64];
  return std::string(
      buf, numconv::write(buf, buf + sizeof buf, v, numconv::format::scientific, digits - 1));
}

// The decimal exponent of a finite v rounded to `digits` significant
// digits: 9.9996 to four is 1.000e+01, exponent 1.
int rounded_exponent(double v, int digits) {
  std::string s = scientific_text(v, digits);
  const char* e = s.c_str() + s.find('e') + 1;
  // from_chars accepts a minus sign but not a plus, so e+01 would otherwise leave n at 0.
  if (*e == '+') ++e;
  int n = 0;
  std::from_chars(e, s.c_str() + s.size(), n);
  return n;
}

}  // namespace

std::string significant_text(double v, int digits) {
  if (!std::isfinite(v)) return number_text(v, digits);
  int e = rounded_exponent(v, digits);
  if (e < -4 || e >= digits) return scientific_text(v, digits);
  // Here e is below digits, so the decimals can't go negative. 9.9996 to four digits has e = 1 and
  // two decimals, 10.00; the unrounded exponent 0 would give 10.000, a digit too many.
  return fixed_text(v, digits - 1 - e);
}

std::string wavelength_text(double lambda, int digits) {
  if (!std::isfinite(lambda)) return number_text(lambda, digits) + " m";
  // The rounded exponent picks the unit: 9.9996e-7 to four digits becomes 1.000 µm, not 1000 nm.
  int e = rounded_exponent(lambda, digits);
  if (e < -12 || e > 3) return scientific_text(lambda, digits) + " m";
  if (e < -6) return significant_text(lambda * 1e9, digits) + " nm";
  if (e < -3) return significant_text(lambda * 1e6, digits) + " µm";
  if (e < 0) return significant_text(lambda * 1e3, digits) + " mm";
  return significant_text(lambda, digits) + " m";
}

std::string shortest_text(double v, int digits) {
  if (!std::isfinite(v)) return number_text(v, digits);
  std::string want = scientific_text(v, digits);
  for (int n = 1;; ++n) {
    std::string s = scientific_text(v, n);
    double back = 0;
    numconv::read(s.c_str(), s.c_str() + s.size(), back);
    // Reaching n = digits ends the loop even without a match. For 5.2, n = 1 reads back as 5 and
    // fails; n = 2 matches.
    if (n < digits && scientific_text(back, digits) != want) continue;
    int e = rounded_exponent(v, n);
    // Printing back instead of v keeps dropped digits out: 1234567 to six digits gives 1234570.
    if (e < -5 || e > 6) return s;
    // The rounded value with no digit beyond those n: 100, not 1e+02.
    return fixed_text(back, std::max(0, n - 1 - e));
  }
}

std::string run_text(const spectrum_summary& s) {
  const run_parameters& run = s.run;
  std::string none = "albedo y distancia no recuperables: ";
  switch (run.kind) {
    case run_kind::found:
      return "albedo " + shortest_text(run.albedo, 6) + ", distancia " +
             shortest_text(run.distance, 6) + " UA";
    case run_kind::nan_temperature:
      return none +
             "temperatura NaN (un valor que faltó en la entrada, como en «,1.5», un albedo mayor "
             "que 1 o una distancia negativa)";
    case run_kind::infinite_temperature: return none + "temperatura infinita (distancia 0)";
    case run_kind::negative_temperature: return none + "temperatura negativa";
    case run_kind::no_reflected:
      return none + "la reflejada no tiene valores (" +
             missing_reason(s.curves[curve_reflected], s.rows) + ")";
    case run_kind::nothing_to_read: return none + "temperatura 0 y toda la reflejada en el piso";
    case run_kind::out_of_range: return none + "(1 − A)/d² o A/d² no caben en un double";
    case run_kind::floor_hides_albedo:
      return none +
             "toda la reflejada en el piso (1e-99 o menos), donde la dejaría también un albedo "
             "mayor que 0 a la distancia de esta temperatura";
  }
  // Reached only by a kind that has no case above.
  return {};
}

std::string peak_label(const curve_summary& c, int digits) {
  if (c.wien_on_curve) return "pico " + wavelength_text(c.wien_lambda, digits);
  // A zero or NaN wien_lambda fails this test and falls to the table's row.
  if (c.wien_off_table && c.wien_lambda > 0)
    return "pico fuera de la tabla (Wien " + wavelength_text(c.wien_lambda, digits) + ")";
  return "pico (fila) " + wavelength_text(c.peak_lambda, digits);
}

// Tests the same flag as peak_mark_flux, so both coordinates belong to one point. Off the table,
// the mark uses the row's peak although the label quotes Wien's wavelength.
double peak_mark_lambda(const curve_summary& c) {
  return c.wien_on_curve ? c.wien_lambda : c.peak_lambda;
}

double peak_mark_flux(const curve_summary& c) {
  return c.wien_on_curve ? c.wien_flux : c.peak_flux;
}

// Zero is answered apart because significant_text would pad it to 0.000.
std::string temperature_text(double t) {
  // Four significant digits, as the wavelengths: 0.8060 K, 254.9 K,
  // 2.550e+06 K.
  if (t == 0) return "0";
  return significant_text(t, 4);
}

const char* inside_sun_text() { return "el cuerpo estaría dentro del Sol"; }

std::string micrometres(double lambda, int digits) {
  double um = lambda * 1e6;
  // An infinite um from a finite lambda means the product overflowed; an infinite or NaN lambda is
  // printed as it is.
  if (std::isfinite(um) || !std::isfinite(lambda)) return number_text(um, digits);
  // Beyond the largest double in micrometres: the metres' digits, with the
  // exponent moved by six.
  char buf[64];
  std::string m(
      buf, numconv::write(buf, buf + sizeof buf, lambda, numconv::format::scientific, digits - 1));
  std::size_t e = m.find('e');
  std::string mantissa = m.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  // 1.5e305 m becomes 1.5e+311. The exponent is always positive here, since only huge wavelengths
  // overflow, so the plus can be fixed.
  return mantissa + "e+" + std::to_string(std::stoi(m.substr(e + 1)) + 6);
}

namespace {

struct kind_count {
  std::size_t n;
  const char* all;   // when every value is of this kind
  const char* some;  // after a count
};

// The order here is the order of the counts in the text.
std::vector<kind_count> kind_counts(const curve_summary& c, bool with_floor) {
  std::vector<kind_count> k;
  if (with_floor)
    k.push_back(
        {c.at_floor, "todos sus valores en el piso (1e-99 o menos)", "en el piso (1e-99 o menos)"});
  k.push_back({c.nan, "todos sus valores son NaN", "NaN"});
  k.push_back({c.infinite, "todos sus valores son infinitos", "infinitos"});
  k.push_back({c.asterisks, "todos sus campos son asteriscos", "de asteriscos"});
  k.push_back({c.no_wavelength, "ningún valor tiene longitud de onda válida",
               "sin longitud de onda válida"});
  return k;
}

std::string counts_text(const std::vector<kind_count>& k) {
  std::string out;
  for (const kind_count& p : k) {
    if (p.n == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(p.n) + " " + p.some;
  }
  return out;
}

}  // namespace

std::string missing_reason(const curve_summary& c, std::size_t rows) {
  // Must come first: with no rows, a zero count would equal rows and the floor's phrase would be
  // returned.
  if (rows == 0) return "la tabla no tiene filas";
  std::vector<kind_count> k = kind_counts(c, true);
  for (const kind_count& p : k)
    if (p.n == rows) return p.all;
  // No single kind fills the table, so the mixture is listed: 60 at the floor and 40 NaN give both
  // counts.
  return "ningún valor representable: " + counts_text(k);
}

std::string left_out(const curve_summary& c) { return counts_text(kind_counts(c, false)); }
