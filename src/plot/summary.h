// The summary of a table, as lines of text for standard output.
#pragma once

#include <string>

#include "analysis.h"

std::string format_summary(const spectrum_table& t, const spectrum_summary& s);
