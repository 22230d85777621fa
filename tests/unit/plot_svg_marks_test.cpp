// Where the marks and their labels stand: inside the plot, readable, each
// near its own mark, over a table of runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "labels.h"
#include "plot_tables.h"
#include "summary.h"
#include "svg.h"
#include "svg_reading.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct geometry_case {
  const char* name;
  double albedo, distance;
  std::size_t marks;  // peaks and crossings inside the plot
};

void PrintTo(const geometry_case& c, std::ostream* os) {
  *os << "albedo " << shortest(c.albedo) << ", distance " << shortest(c.distance) << ", " << c.marks
      << " marks";
}

class MarkGeometry : public ::testing::TestWithParam<geometry_case> {};

TEST_P(MarkGeometry, MarksInsideThePlotAndLabelsReadable) {
  spectrum_table t = model_table(GetParam().albedo, GetParam().distance);
  expect_readable_marks(render_svg(t, summarize(t), ""), GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(
    PlotPicture, MarkGeometry,
    ::testing::Values(geometry_case{"worked_example", 0.3, 1.5, 5},
                      geometry_case{"close_to_the_sun", 0.1, 0.39, 5},
                      geometry_case{"very_close", 0.3, 0.1, 5},
                      geometry_case{"closest", 0.3, 0.01, 5}, geometry_case{"far_out", 0.3, 40, 5},
                      // Emitted curves far below the reflected one: their
                      // crossings lie below the plot, but the peaks show.
                      geometry_case{"albedo_nearly_one", 0.99999999999999, 1.5, 5},
                      geometry_case{"bright_and_near", 0.7, 0.01, 5},
                      geometry_case{"bright_and_far", 0.999999, 40, 5},
                      geometry_case{"nearly_white_at_jupiter", 0.999999999999999, 5.2, 5},
                      geometry_case{"albedo_one_but_for_the_last_bit", 0.9999999999999999, 1.5, 3},
                      geometry_case{"distance_tiny", 0.3, 1e-30, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
