// The option records and their fixed values; set_options (runtime.h) passes
// the compile options again.
#include "runtime_options.h"

#include "runtime.h"

compile_options_t compile_options;
options_t options;

void init_options() {
  options = options_t{
      .stdin_unit = 5,
      .stdout_unit = 6,
      .stderr_unit = 0,
      .optional_plus = 0,
      .locus = 1,
      .separator_len = 1,
      .separator = " ",
      .use_stderr = 1,
      .all_unbuffered = 0,
      .unbuffered_preconnected = 0,
      .default_recl = 1073741824,
      .fpe = 0,
      .dump_core = -1,
      .backtrace = -1,
  };
  compile_options = compile_options_t{
      .warn_std = 68,
      .allow_std = 255,
      .pedantic = 0,
      .convert = 0,
      .dump_core = 0,
      .backtrace = 0,
      .sign_zero = 1,
      .record_marker = 0,
      .max_subrecord_length = 0,
      .bounds_check = 0,
      .range_check = 1,
  };
}

void set_options(int32_t count, const int32_t* values) {
  int32_t* fields[] = {&compile_options.warn_std,     &compile_options.allow_std,
                       &compile_options.pedantic,     &compile_options.dump_core,
                       &compile_options.backtrace,    &compile_options.sign_zero,
                       &compile_options.bounds_check, &compile_options.range_check};
  for (int32_t i = 0; i < count && i < 8; ++i) *fields[i] = values[i];
  // A backtrace handler would be installed here for SIGSEGV, SIGILL and
  // SIGFPE when backtrace is set; this runtime prints no backtraces.
}
