// A run's files read back as soon as it ends: its data file as the
// companion reads it, checked against the temperatures its own console
// shows, so that a row of the sweep's table is never another run's.
#pragma once

#include <string>

#include "analysis.h"
#include "table.h"

struct run_result {
  spectrum_table table;  // its rows let go unless the picture needs them
  spectrum_summary summary;
  run_figures figures;
  bool read = false;
};

// read_back: FOLDER/quelmarin.dat and FOLDER/consola.txt. False with the
// reason in `why`: the data file missing, unreadable, bad or cut short,
// or not the file its run wrote (its temperatures are not the console's).
bool read_back(const std::string& folder, bool keep_rows, run_result& r, std::string& why);
