// Tables for the plot companion's tests: the records of a data file, and
// the table a run writes, straight from the model.
#pragma once

#include <cstddef>
#include <string>

#include "table.h"

// The three records that open a data file, its first two rows and its last
// two: row 1000 is at the grid's last wavelength, 100 m.
extern const std::string data_heading, data_temps, data_columns, data_row1, data_row2;
extern const std::string data_row999, data_row1000;

// The table of a run with these inputs, unrounded.
spectrum_table model_table(double albedo, double distance);
// The same table as the data file holds it: the temperatures in 17
// significant digits (record 2), every field of a row in 10 (E20.10).
spectrum_table written_table(double albedo, double distance);

// The shortest text that reads back as v, for naming table rows.
std::string shortest(double v);

// How many times `piece` stands in `text`.
std::size_t occurrences(const std::string& text, const std::string& piece);
