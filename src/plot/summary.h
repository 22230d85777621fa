// The summary of a table, as lines of text for standard output.
#pragma once

#include <string>
#include <vector>

#include "analysis.h"

std::string format_summary(const spectrum_table& t, const spectrum_summary& s);

// Several runs side by side: the runs' figures as a table with a line each.
std::string format_comparison(const std::vector<named_run>& runs);

// The summary of one run, or of several: a block for each, naming its file
// after the line that names the run, then their comparison.
std::string format_summaries(const std::vector<named_run>& runs);
