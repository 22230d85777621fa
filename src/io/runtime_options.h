// The two process-wide option records: the runtime's options, fixed at
// start-up, and the compile options, which the program passes again
// (set_options). The error path, the units, the format parser and the field
// engine read them.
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

// Both records at their start-up values.
void init_options();
