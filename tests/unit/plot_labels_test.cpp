// The texts the picture and the summary share: numbers as a reader wants them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "labels.h"

namespace {

// Compares exact strings for temperatures and for lengths turned from metres to micrometres,
// including zero, NaN, infinities and values near double's upper limit.
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(PlotLabels, NumbersReadAsAReaderWants) {
  struct {
    double t;
    const char* text;
  } temps[] = {{208.19991627367290, "208.2"}, {0.0, "0"},           {0.02336, "0.02336"},
               {2.55e17, "2.550e+17"},        {-0.5, "-0.5000"},    {inf, "+Infinity"},
               {-inf, "-Infinity"},           {std::nan(""), "NaN"}};
  for (const auto& c : temps) EXPECT_EQ(temperature_text(c.t), c.text) << c.t;
  EXPECT_EQ(micrometres(5.0118723362727e-7, 4), "0.5012");
  // 1.7e308 m is 1.7e314 µm, past double's maximum of about 1.8e308, so multiplying by 1e6 in a
  // double would give infinity.
  EXPECT_EQ(micrometres(1.7e308, 4), "1.7e+314");
  EXPECT_EQ(micrometres(1.2345e308, 4), "1.234e+314");
}

}  // namespace
