// The thermal model against the worked example and the edges of IEEE
// arithmetic: infinities, NaNs and the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model_grid.h"
#include "thermal.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Agreement to n significant digits.
void expect_digits(double expected, double got, int n) {
  ASSERT_TRUE(std::isfinite(got)) << got;
  double tol = std::fabs(expected) * 0.5 * std::pow(10.0, 1 - n);
  EXPECT_NEAR(got, expected, tol) << "expected " << expected;
}

TEST(Constants, AreTheWidenedSinglesAndTheFixedDoubles) {
  EXPECT_EQ(solar_radius_au, 0.004652406554669142);
  EXPECT_NE(solar_radius_au, 0.0046524066);
  // The radiation constants, evaluated left to right as their definitions say.
  EXPECT_EQ(planck_c1, 2 * 3.1415926 * 6.6260755e-34 * 299792458.0 * 299792458.0);
  EXPECT_EQ(planck_c2, 6.6260755e-34 * 299792458.0 / 1.380658e-23);
  EXPECT_EQ(solar_c3, planck_c2 / 5780);
}

TEST(Temperatures, WorkedExample) {
  temperatures t = equilibrium_temperatures(0.3, 1.5);
  expect_digits(208.1999162736729, t.t_fast, 15);
  expect_digits(247.59282177562264, t.t_slow, 15);
  // To the last bit where the math library's pow is correctly rounded.
  EXPECT_EQ(t.t_fast, 208.1999162736729);
  EXPECT_EQ(t.t_slow, 247.59282177562264);
}

TEST(Grid, AccumulatesByAddition) {
  double x = x_of_row(1000);
  EXPECT_EQ(x, 9.999999999999831);
  spectrum_values v = spectrum_row(x, 0.3, 1.5, 208.1999162736729, 247.59282177562264);
  EXPECT_EQ(v.lambda, 99.99999999996115);
}

struct row_case {
  int row;
  double lambda, f, e_fast, e_slow;
  int digits;  // the long-wavelength rows depend on exp in their last digits
};

TEST(Rows, WorkedExample) {
  const row_case rows[] = {
      {1, 1.023292992e-08, 2.181412821e-87, 1e-99, 1e-99, 10},
      {134, 0, 0, 0, 3.295058434e-98, 10},
      {142, 0, 0, 2.347959421e-97, 0, 10},
      {300, 1.000000000e-05, 3.820631924e+04, 3.735187398e+06, 1.123784179e+07, 10},
      {500, 1.000000000e-03, 4.332792902e-04, 5.229676474e+00, 6.253816556e+00, 10},
      {1000, 1.000000000e+02, 4.338189965e-24, 5.414608716e-20, 6.439091563e-20, 8},
  };
  temperatures t = equilibrium_temperatures(0.3, 1.5);
  for (const row_case& r : rows) {
    SCOPED_TRACE(r.row);
    spectrum_values v = spectrum_row(x_of_row(r.row), 0.3, 1.5, t.t_fast, t.t_slow);
    if (r.lambda != 0) expect_digits(r.lambda, v.lambda, r.digits);
    if (r.f != 0) expect_digits(r.f, v.reflected, r.digits);
    if (r.e_fast != 0) expect_digits(r.e_fast, v.e_fast, r.digits);
    if (r.e_slow != 0) expect_digits(r.e_slow, v.e_slow, r.digits);
  }
}

TEST(Rows, FloorStartsAndEndsWhereTheExampleSays) {
  temperatures t = equilibrium_temperatures(0.3, 1.5);
  int last_floored_fast = 0, last_floored_slow = 0;
  for (int row = 1; row <= 1000; ++row) {
    spectrum_values v = spectrum_row(x_of_row(row), 0.3, 1.5, t.t_fast, t.t_slow);
    if (v.e_fast == flux_floor) last_floored_fast = row;
    if (v.e_slow == flux_floor) last_floored_slow = row;
    EXPECT_GT(v.reflected, flux_floor) << row;  // never meets an overflowing exp
  }
  EXPECT_EQ(last_floored_fast, 141);
  EXPECT_EQ(last_floored_slow, 133);
}

// Every row of a run with these inputs satisfies the predicate.
template <typename Pred>
void for_all_rows(double albedo, double distance, Pred pred) {
  temperatures t = equilibrium_temperatures(albedo, distance);
  double x = 0.0;
  for (int row = 1; row <= 1000; ++row) {
    x = x + log_step;
    spectrum_values v = spectrum_row(x, albedo, distance, t.t_fast, t.t_slow);
    SCOPED_TRACE(row);
    pred(t, v);
  }
}

TEST(Edges, AlbedoOneGivesZeroTemperaturesAndFlooredEmission) {
  temperatures t = equilibrium_temperatures(1.0, 1.5);
  EXPECT_EQ(t.t_fast, 0.0);
  EXPECT_EQ(t.t_slow, 0.0);
  for_all_rows(1.0, 1.5, [](temperatures, spectrum_values v) {
    EXPECT_EQ(v.e_fast, flux_floor);
    EXPECT_EQ(v.e_slow, flux_floor);
    EXPECT_GT(v.reflected, flux_floor);
  });
}

TEST(Edges, AlbedoAboveOneGivesNaNThatIsNotFloored) {
  for_all_rows(1.5, 1.5, [](temperatures t, spectrum_values v) {
    EXPECT_TRUE(std::isnan(t.t_fast) && std::isnan(t.t_slow));
    EXPECT_TRUE(std::isnan(v.e_fast) && std::isnan(v.e_slow));
    EXPECT_GT(v.reflected, flux_floor);
  });
}

TEST(Edges, AlbedoZeroOrNegativeFloorsTheReflectedColumn) {
  temperatures t0 = equilibrium_temperatures(0.0, 1.5);
  temperatures tn = equilibrium_temperatures(-0.5, 1.5);
  EXPECT_GT(tn.t_fast, t0.t_fast);
  EXPECT_GT(tn.t_slow, t0.t_slow);
  for (double albedo : {0.0, -0.5})
    for_all_rows(albedo, 1.5,
                 [](temperatures, spectrum_values v) { EXPECT_EQ(v.reflected, flux_floor); });
}

TEST(Edges, DistanceZeroGivesInfinities) {
  temperatures t = equilibrium_temperatures(0.3, 0.0);
  EXPECT_EQ(t.t_fast, inf);
  EXPECT_EQ(t.t_slow, inf);
  for_all_rows(0.3, 0.0, [](temperatures, spectrum_values v) {
    EXPECT_EQ(v.e_fast, inf);
    EXPECT_EQ(v.e_slow, inf);
    EXPECT_EQ(v.reflected, inf);
  });
  spectrum_values z = spectrum_row(0.01, 0.0, 0.0, inf, inf);
  EXPECT_TRUE(std::isnan(z.reflected));  // 0 * inf
  spectrum_values n = spectrum_row(0.01, -0.5, 0.0, inf, inf);
  EXPECT_EQ(n.reflected, flux_floor);  // -inf is below the floor
  temperatures one = equilibrium_temperatures(1.0, 0.0);
  EXPECT_TRUE(std::isnan(one.t_fast) && std::isnan(one.t_slow));
}

TEST(Edges, NegativeOrMinusZeroDistanceGivesNaNTemperatures) {
  temperatures neg = equilibrium_temperatures(0.3, -1.5);
  EXPECT_TRUE(std::isnan(neg.t_fast) && std::isnan(neg.t_slow));
  spectrum_values vn = spectrum_row(3.0, 0.3, -1.5, neg.t_fast, neg.t_slow);
  spectrum_values vp = spectrum_row(3.0, 0.3, 1.5, 200.0, 200.0);
  EXPECT_TRUE(std::isnan(vn.e_fast) && std::isnan(vn.e_slow));
  EXPECT_EQ(vn.reflected, vp.reflected);  // q * q is positive

  temperatures mz = equilibrium_temperatures(0.3, -0.0);
  EXPECT_TRUE(std::isnan(mz.t_fast) && std::isnan(mz.t_slow));
  EXPECT_EQ(spectrum_row(3.0, 0.3, -0.0, mz.t_fast, mz.t_slow).reflected, inf);
}

TEST(Edges, TinyDistanceOverflows) {
  temperatures t = equilibrium_temperatures(0.3, 1e-300);
  spectrum_values v = spectrum_row(9.0, 0.3, 1e-300, t.t_fast, t.t_slow);
  EXPECT_EQ(v.reflected, inf);  // q * q overflows
  // u below about 1.1e-16: exp(u) - 1 is 0 and the emission infinite.
  EXPECT_EQ(spectrum_row(9.0, 0.3, 1.5, 1e30, 1e30).e_fast, inf);
}

TEST(Edges, HugeDistanceFloorsEverything) {
  for_all_rows(0.3, 1e300, [](temperatures, spectrum_values v) {
    EXPECT_EQ(v.reflected, flux_floor);  // q * q underflows to 0
    EXPECT_EQ(v.e_fast, flux_floor);
    EXPECT_EQ(v.e_slow, flux_floor);
  });
}

TEST(Floor, IsAnOrderedLessThan) {
  // Reflected flux = P * albedo * q^2 / (exp(c3/lambda) - 1): scale albedo
  // to land exactly on the floor is not practical, so probe the comparison
  // through the emitted flux with temperatures that give 0, -0 and NaN.
  spectrum_values zero = spectrum_row(0.01, 0.3, 1.5, 0.0, 0.0);
  EXPECT_EQ(zero.e_fast, flux_floor);
  spectrum_values neg = spectrum_row(0.01, -0.0, 1.5, 200.0, 200.0);
  EXPECT_EQ(neg.reflected, flux_floor);  // -0 is floored
  EXPECT_FALSE(std::signbit(neg.reflected));
  spectrum_values nan = spectrum_row(0.01, std::nan(""), 1.5, 200.0, 200.0);
  EXPECT_TRUE(std::isnan(nan.reflected));
}

}  // namespace
