// The grid exponent of a table row, accumulated as the main routine does.
#pragma once

#include "thermal.h"

inline double x_of_row(int row) {
  double x = 0.0;
  for (int i = 0; i < row; ++i) x = x + log_step;
  return x;
}
