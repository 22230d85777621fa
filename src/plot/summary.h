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

// A run's temperatures, Wien peaks and crossings as the comparison shows
// them, "—" where one cannot be computed; figure_columns names them.
extern const char* const figure_columns[6];
std::vector<std::string> figures_text(const run_figures& f);

// Rows of text as a table, each line two blanks in, the columns lined up
// by characters and two blanks apart.
std::string table_text(const std::vector<std::vector<std::string>>& rows);

// A sweep's runs as a Markdown table, in the summary's digits: the columns
// of format_runs_csv, "—" for the figures of a run not done. Every cell's
// text is kept text: <, > and & as entities, a backslash before \, |, *, _,
// ` and [.
std::string format_runs_md(const std::vector<listed_run>& runs,
                           const std::vector<std::string>& extra_headings = {});
