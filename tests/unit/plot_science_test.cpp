// The summary's numbers that a student can check by hand: the run that made
// a table, Wien's peak, the crossings and the integrals, on tables as the
// data file holds them. The expected values were worked out apart from this
// code, with mpmath at 50 digits on the exact doubles of the model's
// constants and of the inputs: the temperatures from the model's formula,
// b / T with b = c2 / x and x the root of x = 5 (1 - exp(-x)), each
// crossing as the root of e(lambda) = r(lambda) between the rows where it
// lies, each integral by quadrature of the emitted flux over the table's
// wavelengths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "analysis.h"
#include "labels.h"
#include "plot_tables.h"
#include "summary.h"
#include "svg.h"
#include "svg_reading.h"

namespace {

void expect_relative(double expected, double actual, double tolerance, const char* what) {
  EXPECT_LE(std::fabs(actual / expected - 1), tolerance)
      << what << ": " << shortest(actual) << ", expected " << shortest(expected);
}

struct known_run {
  double albedo, distance;
  const char* run_line;
  double wien_fast, wien_slow;    // m
  double cross_fast, cross_slow;  // m; 0: no reflected curve to cross
  double flux_fast, flux_slow;    // W m^-2
  // As the summary shows them.
  const char *wien_fast_text, *wien_slow_text, *cross_fast_text, *cross_slow_text;
  const char *flux_fast_text, *flux_slow_text;
};

void PrintTo(const known_run& r, std::ostream* os) { *os << r.run_line; }

const known_run known_runs[] = {
    {0.3, 1.5, "albedo 0.3, distancia 1.5 UA", 1.391813914835821e-5, 1.17037133168568e-5,
     5.684483426660545e-6, 4.686192689418637e-6, 106.5477304709843, 213.0954609419686, "13.92 µm",
     "11.70 µm", "5.684 µm", "4.686 µm", "106.548", "213.095"},
    {0.05, 1.0, "albedo 0.05, distancia 1 UA", 1.05288067186335e-5, 8.853635826598138e-6,
     3.830372539861128e-6, 3.158408271903204e-6, 325.3511055453271, 650.7022110906541, "10.53 µm",
     "8.854 µm", "3.830 µm", "3.158 µm", "325.351", "650.702"},
    {0.9, 5.2, "albedo 0.9, distancia 5.2 UA", 4.215137308621471e-5, 3.544493852621985e-5,
     1.702223933975174e-5, 1.407855079996349e-5, 1.266548993870005, 2.533097987740011, "42.15 µm",
     "35.44 µm", "17.02 µm", "14.08 µm", "1.26655", "2.53310"},
    {0.0, 1.0, "albedo 0, distancia 1 UA", 1.039465440058655e-5, 8.74082762325448e-6, 0, 0,
     342.4748479424495, 684.9496958848991, "10.39 µm", "8.741 µm", "", "", "342.475", "684.950"},
    {0.99, 1.0, "albedo 0.99, distancia 1 UA", 3.287078339614578e-5, 2.764092392440031e-5,
     1.852112155145254e-5, 1.52083940070941e-5, 3.424748479424498, 6.849496958848997, "32.87 µm",
     "27.64 µm", "18.52 µm", "15.21 µm", "3.42475", "6.84950"},
};

class KnownRuns : public ::testing::TestWithParam<known_run> {};

TEST_P(KnownRuns, TheRunIsReadBackFromTheWrittenTable) {
  const known_run& r = GetParam();
  spectrum_table t = written_table(r.albedo, r.distance);
  spectrum_summary s = summarize(t);
  ASSERT_EQ(s.run.kind, run_kind::found);
  // Ten-digit fields: the largest reflected value's row gives the run to
  // about 1e-9 (the first row's would be off by some 1e-8).
  if (r.albedo == 0) {
    EXPECT_TRUE(s.run.albedo_from_floor);
    EXPECT_EQ(s.run.albedo, 0);
  } else {
    expect_relative(r.albedo, s.run.albedo, 1e-9, "albedo");
    expect_relative(1 - r.albedo, 1 - s.run.albedo, 1e-9, "1 - albedo");
  }
  expect_relative(r.distance, s.run.distance, 1e-9, "distance");
  EXPECT_EQ(run_text(s), r.run_line);
  std::string text = format_summary(t, s);
  EXPECT_EQ(text.substr(0, text.find('\n')), r.run_line);
  std::string svg = render_svg(t, s, text);
  std::string title = std::string("Flujo espectral reflejado y emitido: ") + r.run_line;
  EXPECT_NE(svg.find("<title id=\"titulo\">" + title + "</title>"), std::string::npos);
  EXPECT_NE(svg.find(">" + title + "</text>"), std::string::npos);
  EXPECT_NE(svg.find(std::string("<desc id=\"descripcion\">") + r.run_line + "\n"),
            std::string::npos);
}

TEST_P(KnownRuns, WienPeaksCrossingsAndIntegrals) {
  const known_run& r = GetParam();
  spectrum_table t = written_table(r.albedo, r.distance);
  spectrum_summary s = summarize(t);
  std::string text = format_summary(t, s);
  expect_relative(r.wien_fast, s.curves[curve_fast].wien_lambda, 1e-12, "Wien, fast");
  expect_relative(r.wien_slow, s.curves[curve_slow].wien_lambda, 1e-12, "Wien, slow");
  for (const char* w : {r.wien_fast_text, r.wien_slow_text})
    EXPECT_NE(text.find(std::string("; Wien λ = ") + w + "\n"), std::string::npos) << w << text;
  // The reflected curve is the Sun's, whatever the run.
  if (r.albedo > 0) {
    EXPECT_NE(text.find("reflejada: fila λ = 501.2 nm, flujo = "), std::string::npos) << text;
    EXPECT_NE(text.find("; Wien λ = 501.3 nm (la del Sol, T = 5780 K)\n"), std::string::npos);
  }
  const double cross[2] = {r.cross_fast, r.cross_slow};
  const char* cross_text[2] = {r.cross_fast_text, r.cross_slow_text};
  const char* rotator[2] = {"rotador rápido", "rotador lento"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(rotator[k]);
    const crossing& x = s.crossings[static_cast<std::size_t>(k)];
    std::string line = std::string("\n  ") + rotator[k] + ": ";
    if (cross[k] == 0) {
      EXPECT_EQ(x.kind, crossing_kind::no_reflected);
      EXPECT_NE(text.find(line + "sin cruce: falta la curva reflejada\n"), std::string::npos);
    } else {
      ASSERT_EQ(x.kind, crossing_kind::found);
      // Interpolated on a cubic between the rows: a straight line would be
      // off by up to 7e-5 here.
      expect_relative(cross[k], x.lambda, 1e-7, "crossing");
      EXPECT_NE(text.find(line + "λ = " + cross_text[k] + "\n"), std::string::npos) << text;
    }
  }
  const double flux[2] = {r.flux_fast, r.flux_slow};
  const char* flux_text[2] = {r.flux_fast_text, r.flux_slow_text};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(rotator[k]);
    const emitted_integral& in = s.integrals[static_cast<std::size_t>(k)];
    ASSERT_EQ(in.kind, integral_kind::found);
    expect_relative(flux[k], in.flux, 1e-9, "integral");
    // What lies beyond the table is below 1e-15 of it: sigma T^4 too.
    expect_relative(flux[k], in.sigma_t4, 1e-12, "sigma T^4");
    std::string line = std::string("\n  ") + rotator[k] + ": ";
    line += flux_text[k];
    line += " W m⁻², σT⁴ = ";
    line += flux_text[k];
    line += " W m⁻², cociente = 1.000000 (la tabla cubre el espectro)\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(PlotScience, KnownRuns, ::testing::ValuesIn(known_runs));

TEST(PlotScience, TheModelsSigmaAndWiensConstant) {
  // pi^4 c1 / (15 c2^4) and c2 / x on the model's constants.
  expect_relative(5.6705084417769902746e-8, stefan_boltzmann(), 1e-14, "sigma");
  expect_relative(2.8977554053735079952e-3, wien_b(), 1e-14, "b");
  spectrum_table t = written_table(0.3, 1.5);
  std::string text = format_summary(t, summarize(t));
  for (const char* piece :
       {"λ = b/T con b = 2897.755 µm K\n", "π⁴c₁/(15c₂⁴) = 5.670508e-08 W m⁻² K⁻⁴",
        "(el valor estándar es 5.670374e-08)", "filas: 1000, λ de 10.23 nm a 100.0 m\n"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << text;
}

// ---- Runs that cannot be read back whole ---------------------------------------

struct edge_run {
  const char* name;
  spectrum_table table;
  run_kind kind;
  std::string line;  // the summary's first line
};

spectrum_table with_fast_temperature(spectrum_table t, double temperature) {
  t.t_fast = temperature;
  return t;
}

spectrum_table with_reflected(spectrum_table t, double value) {
  for (table_row& r : t.rows) r.reflected = value;
  return t;
}

TEST(PlotScience, RunsReadBackFromHalfTheTableOrNotAtAll) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string none = "albedo y distancia no recuperables: ";
  const edge_run edges[] = {
      // Albedo 0: every reflected value at the floor, the distance from the
      // temperature alone; albedo 1: temperatures 0, the distance from the
      // reflected flux alone.
      {"albedo_zero", written_table(0, 1.5), run_kind::found, "albedo 0, distancia 1.5 UA"},
      {"albedo_one", written_table(1, 1.5), run_kind::found, "albedo 1, distancia 1.5 UA"},
      {"albedo_above_one", written_table(1.5, 1.5), run_kind::nan_temperature,
       none + "temperatura NaN (un valor que faltó en la entrada, como en «,1.5», un albedo mayor "
              "que 1 o una distancia negativa)"},
      {"distance_negative", written_table(0.3, -1), run_kind::nan_temperature,
       none + "temperatura NaN (un valor que faltó en la entrada, como en «,1.5», un albedo mayor "
              "que 1 o una distancia negativa)"},
      {"distance_zero", written_table(0.3, 0), run_kind::infinite_temperature,
       none + "temperatura infinita (distancia 0)"},
      {"minus_infinity", with_fast_temperature(written_table(0.3, 1.5), -HUGE_VAL),
       run_kind::infinite_temperature, none + "temperatura infinita (distancia 0)"},
      {"negative_temperature", with_fast_temperature(written_table(0.3, 1.5), -208.2),
       run_kind::negative_temperature, none + "temperatura negativa"},
      // Albedo 1 so far off that the reflected flux is all at the floor too.
      {"nothing_left", written_table(1, 1e60), run_kind::nothing_to_read,
       none + "temperatura 0 y toda la reflejada en el piso"},
      {"reflected_nan", with_reflected(written_table(0.3, 1.5), nan), run_kind::no_reflected,
       none + "la reflejada no tiene valores (todos sus valores son NaN)"},
      // Values no run writes, beyond a double once raised to the fourth.
      {"temperature_too_large", with_fast_temperature(written_table(0.3, 1.5), 1e100),
       run_kind::out_of_range, none + "(1 − A)/d² o A/d² no caben en un double"},
      // So far out that any albedo would reflect less than the floor: not
      // albedo 0 at the distance of that temperature.
      {"far_beyond_the_floor", written_table(0.5, 1e55), run_kind::floor_hides_albedo,
       none + "toda la reflejada en el piso (1e-99 o menos), donde la dejaría también un albedo "
              "mayor que 0 a la distancia de esta temperatura"},
  };
  for (const edge_run& e : edges) {
    SCOPED_TRACE(e.name);
    spectrum_summary s = summarize(e.table);
    EXPECT_EQ(s.run.kind, e.kind);
    std::string text = format_summary(e.table, s);
    EXPECT_EQ(text.substr(0, text.find('\n')), e.line);
    // The picture's title names the run, or says it cannot; the reason is
    // in its legend.
    std::string svg = render_svg(e.table, s, text);
    bool found = e.kind == run_kind::found;
    std::string title = found ? e.line : "albedo y distancia no recuperables";
    EXPECT_NE(svg.find("<title id=\"titulo\">Flujo espectral reflejado y emitido: " + title + "<"),
              std::string::npos);
    if (!found) {
      std::string legend;
      for (const element& el : elements_of(svg))
        if (el.group == "leyenda" && el.name == "text") legend += el.text + " ";
      std::string reason = e.line.substr(none.size());
      std::string escaped;
      for (char c : reason) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
      EXPECT_NE(legend.find(escaped), std::string::npos) << legend;
    }
  }
  spectrum_summary zero = summarize(edges[0].table);
  EXPECT_TRUE(zero.run.albedo_from_floor);
  EXPECT_EQ(zero.run.albedo, 0);
  expect_relative(1.5, zero.run.distance, 1e-15, "distance from the temperature");
  spectrum_summary one = summarize(edges[1].table);
  EXPECT_TRUE(one.run.distance_from_reflected);
  EXPECT_EQ(one.run.albedo, 1);
  expect_relative(1.5, one.run.distance, 1e-9, "distance from the reflected flux");
}

// ---- Numbers in the digits they are known to -----------------------------------

TEST(PlotScience, FixedSignificantDigits) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct {
    double v;
    int digits;
    const char* text;
  } fixed[] = {
      {13.8, 4, "13.80"},         {2.3956381e8, 4, "2.396e+08"},
      {9.9996, 4, "10.00"},       {0.001, 4, "0.001000"},
      {9.999e-5, 4, "9.999e-05"}, {9999.6, 4, "1.000e+04"},
      {1234.4, 4, "1234"},        {0.0, 4, "0.000"},
      {-13.8, 4, "-13.80"},       {106.547730471, 6, "106.548"},
      {1.0, 6, "1.00000"},        {std::nan(""), 4, "NaN"},
      {inf, 4, "+Infinity"},
  };
  for (const auto& c : fixed)
    EXPECT_EQ(significant_text(c.v, c.digits), c.text) << shortest(c.v) << ", " << c.digits;

  struct {
    double lambda;
    const char* text;
  } wavelengths[] = {
      {5.0118723362727e-7, "501.2 nm"},
      {1.3803842646e-5, "13.80 µm"},
      {1.0232929922807541e-8, "10.23 nm"},
      {100.00000000004, "100.0 m"},
      {1e-3, "1.000 mm"},
      {2.5e-2, "25.00 mm"},
      {9.99996e-7, "1.000 µm"},  // rounds up into the next unit
      {1e-9, "1.000 nm"},
      {5e-10, "0.5000 nm"},
      {5e-13, "5.000e-13 m"},
      {9999, "9999 m"},
      {12346, "1.235e+04 m"},
  };
  for (const auto& c : wavelengths)
    EXPECT_EQ(wavelength_text(c.lambda, 4), c.text) << shortest(c.lambda);

  // The fewest digits that still give the value to six.
  struct {
    double v;
    const char* text;
  } shortest_six[] = {
      {0.3, "0.3"},
      {0.30000000012, "0.3"},
      {0.29999999988, "0.3"},
      {1.0000000003, "1"},
      {0.05, "0.05"},
      {5.2, "5.2"},
      {100.0000001, "100"},
      {0.0, "0"},
      {0.123456789, "0.123457"},
      {0.999999999, "1"},
      {1.5e-5, "0.000015"},
      {1e-7, "1e-07"},
      {1e-100, "1e-100"},
      {2.5e7, "2.5e+07"},
  };
  for (const auto& c : shortest_six) EXPECT_EQ(shortest_text(c.v, 6), c.text) << shortest(c.v);
}

}  // namespace
