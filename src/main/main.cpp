// Process entry: start the runtime, record the command line, run the program.
#include "main_routine.h"
#include "runtime.h"

int main(int argc, char** argv) {
  init();
  store_exe_path(argc > 0 ? argv[0] : nullptr);
  set_args(argc, argv);
  thermal_spectrum_main();
  return 0;
}
