// The runtime's start-up and exit, and the two process-wide option records
// it fixes (set_options passes the compile options again).
#pragma once

#include <cstdint>

struct compile_options_t {
  int32_t warn_std, allow_std, pedantic, convert, dump_core, backtrace, sign_zero, record_marker,
      max_subrecord_length, bounds_check, range_check;
};

struct options_t {
  int32_t stdin_unit, stdout_unit, stderr_unit, optional_plus, locus;
  int32_t separator_len;
  const char* separator;
  int32_t use_stderr, all_unbuffered, unbuffered_preconnected, default_recl, fpe, dump_core,
      backtrace;
};

extern compile_options_t compile_options;
extern options_t options;

// At process exit, on a console window opened for this run alone: one line
// saying so, then wait for Enter, so that the window does not close over the
// temperatures or the report. Anywhere else it does nothing.
void hold_own_console();
