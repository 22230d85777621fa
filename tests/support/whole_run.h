// A whole run inside a test, as the process entry makes it: the runtime
// started, the program's name and arguments recorded, then the main
// routine, which ends the process.
#pragma once

#include "main_routine.h"
#include "runtime.h"

// arg0: the program's name, kept for as long as the run lasts.
inline void run_program_as(char* arg0) {
  static char* argv[] = {nullptr, nullptr};
  argv[0] = arg0;
  init();
  store_exe_path(arg0);
  set_args(1, argv);
  thermal_spectrum_main();
}
