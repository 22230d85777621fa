// What the plot companion finds in a table: each curve's peak, where the
// emitted curves overtake the reflected one, and the emitted flux integrated.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "analysis.h"
#include "plot_tables.h"
#include "summary.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Within one row of the grid (a hundredth of a decade) of the expected.
void expect_grid_step(double expected_um, double lambda_m) {
  EXPECT_LE(std::fabs(std::log10(lambda_m * 1e6 / expected_um)), 0.01 + 1e-12)
      << lambda_m * 1e6 << " um, expected " << expected_um;
}

TEST(PlotAnalysis, WorkedExamplePeaksCrossingsAndIntegrals) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary s = summarize(t);
  expect_grid_step(0.50, s.curves[curve_reflected].peak_lambda);
  expect_grid_step(13.9, s.curves[curve_fast].peak_lambda);
  expect_grid_step(11.7, s.curves[curve_slow].peak_lambda);
  ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
  EXPECT_GT(s.crossings[0].lambda, 4e-6);
  EXPECT_LT(s.crossings[0].lambda, 6e-6);
  ASSERT_EQ(s.crossings[1].kind, crossing_kind::found);
  // The warmer slow rotator overtakes sunlight at a shorter wavelength.
  EXPECT_LT(s.crossings[1].lambda, s.crossings[0].lambda);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(s.integrals[k].kind, integral_kind::found);
    EXPECT_NEAR(s.integrals[k].ratio, 1.0, 1e-3);
  }
  // sigma from the model's constants, against the accepted value.
  EXPECT_NEAR(stefan_boltzmann(), 5.670374419e-8, 5.670374419e-8 * 1e-4);
}

TEST(PlotAnalysis, CrossingIsWhereTheEmittedCurveFirstRisesAbove) {
  spectrum_table t;
  t.t_fast = t.t_slow = 100;
  // Emitted below, then above from the third row, below again, above again.
  const double e[] = {1e-99, 1, 100, 1, 100};
  const double r[] = {10, 10, 10, 10, 10};
  for (int i = 0; i < 5; ++i) t.rows.push_back({std::pow(10.0, i - 6), r[i], e[i], 1e3});
  spectrum_summary s = summarize(t);
  ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
  // log(e/r) goes from -1 to +1 decade between 1e-5 and 1e-4 m: halfway.
  EXPECT_NEAR(s.crossings[0].lambda, std::sqrt(1e-5 * 1e-4), 1e-12);
  EXPECT_EQ(s.crossings[1].kind, crossing_kind::from_start);
  EXPECT_EQ(s.crossings[1].lambda, t.rows[0].lambda);  // the first row
  // Above at the start, a dip, above again: the rise, and the start too.
  spectrum_table dip;
  dip.t_fast = dip.t_slow = 100;
  dip.rows = {{1e-6, 10, 100, 1e3}, {1e-5, 10, 1, 1e3}, {1e-4, 10, 100, 1e3}};
  spectrum_summary ds = summarize(dip);
  ASSERT_EQ(ds.crossings[0].kind, crossing_kind::found);
  EXPECT_TRUE(ds.crossings[0].above_at_start);
  EXPECT_EQ(ds.crossings[0].start_lambda, 1e-6);
  EXPECT_NE(format_summary(dip, ds).find("antes ya por encima al comienzo, λ = 1.000 µm"),
            std::string::npos);
  // A value below the floor (here zero) counts as the floor.
  t.rows[0].e_fast = 0;
  t.rows[1] = {1e-5, 1e-90, 1e-80, 1e3};
  s = summarize(t);
  ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
  // log(e/r) from -100 decades (floor against 10) to +10.
  EXPECT_NEAR(std::log10(s.crossings[0].lambda), -6 + 100.0 / 110.0, 1e-12);
}

TEST(PlotAnalysis, CrossingFoundAcrossRowsLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct gap {
    const char* name;
    table_row middle;
  } gaps[] = {{"reflected_nan", {2e-6, nan, 1e4, 1e4}},
              {"reflected_at_floor", {2e-6, 1e-99, 1e4, 1e4}},
              {"emitted_infinite", {2e-6, 1e4, inf, inf}},
              {"no_wavelength", {nan, 1e4, 1e4, 1e4}}};
  for (const gap& g : gaps) {
    SCOPED_TRACE(g.name);
    spectrum_table t;
    t.t_fast = t.t_slow = 100;
    t.rows = {{1e-6, 1e5, 1e3, 1e3}, g.middle, {3e-6, 1e4, 1e5, 1e5}, {4e-6, 1e3, 1e6, 1e6}};
    spectrum_summary s = summarize(t);
    ASSERT_EQ(s.crossings[0].kind, crossing_kind::found);
    bool reflected_floor = std::string(g.name) == "reflected_at_floor";
    // Between the known rows around the gap; a reflected value at the
    // floor is known to be below the emitted one already.
    EXPECT_GT(s.crossings[0].lambda, 1e-6);
    EXPECT_LT(s.crossings[0].lambda, reflected_floor ? 2e-6 : 3e-6);
  }
}

TEST(PlotAnalysis, PeaksThatMayLieElsewhereAreSaidSo) {
  spectrum_table t;
  t.t_fast = t.t_slow = 100;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Reflected rises to the last row; fast peaks beside a NaN; slow peaks
  // in the middle with finite neighbours.
  t.rows = {{1e-6, 1, 1, 1}, {2e-6, 2, nan, 5}, {3e-6, 3, 9, 4}, {4e-6, 4, 2, 2}};
  spectrum_summary s = summarize(t);
  EXPECT_TRUE(s.curves[curve_reflected].peak_at_edge);
  EXPECT_FALSE(s.curves[curve_reflected].peak_by_gap);
  EXPECT_FALSE(s.curves[curve_fast].peak_at_edge);
  EXPECT_TRUE(s.curves[curve_fast].peak_by_gap);
  EXPECT_FALSE(s.curves[curve_slow].peak_at_edge);
  EXPECT_FALSE(s.curves[curve_slow].peak_by_gap);
  std::string text = format_summary(t, s);
  EXPECT_NE(text.find("en un extremo de la tabla"), std::string::npos);
  EXPECT_NE(text.find("junto a valores omitidos"), std::string::npos);
}

TEST(PlotAnalysis, IntegralCountsValuesAtOrBelowTheFloorAsNothing) {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary a = summarize(t);
  for (table_row& r : t.rows)
    if (r.e_fast <= 1e-99) r.e_fast = -5.0;
  spectrum_summary b = summarize(t);
  ASSERT_EQ(b.integrals[0].kind, integral_kind::found);
  EXPECT_NEAR(b.integrals[0].flux, a.integrals[0].flux, a.integrals[0].flux * 1e-12);
}

}  // namespace
