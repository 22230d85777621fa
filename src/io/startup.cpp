// The runtime's start-up and exit: option records, the recorded command
// line, the stop statement, and the exit-time closing of every unit.
#include "startup.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "error.h"
#include "memory.h"
#include "platform.h"
#include "unit.h"

compile_options_t compile_options;
options_t options;

namespace {

int argc_save;
char** argv_save;
const char* exe_path;
bool please_free_exe_path_when_done;
bool cleanup_registered;
bool console_held;  // once a run, whichever exit path comes first

void init_variables() {
  console_held = false;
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
}

void init_compile_options() {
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

// Every floating-point exception masked: arithmetic gives the IEEE results.
void set_fpu() { std::fesetenv(FE_DFL_ENV); }

void cleanup_at_exit() { cleanup(); }

}  // namespace

void hold_own_console() {
  if (console_held || !platform()._own_console()) return;
  console_held = true;
  static const char line[] = "Pulse Intro para cerrar esta ventana.";
  bool failed;
  p_write_fully(1, line, sizeof line - 1, &failed);
  if (failed) return;  // what cannot be shown is not waited for
  char buf[80];
  for (;;) {  // up to the line end; the end of input or an error ends it too
    ssize_t n = p_read(0, buf, sizeof buf);
    if (n <= 0 || std::memchr(buf, '\n', static_cast<size_t>(n)) != nullptr) return;
  }
}

void init() {
#ifdef SIGXFSZ
  // A file-size limit then fails the write with EFBIG, which is reported as
  // a full disk is, instead of killing the run in the middle of a record.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  init_variables();
  init_units();
  set_fpu();
  init_compile_options();
  if (!cleanup_registered) {
    cleanup_registered = true;
    std::atexit(cleanup_at_exit);
  }
}

void cleanup() {
  in_exit_cleanup = true;
  close_units();
  hold_own_console();
  if (please_free_exe_path_when_done) {
    free_mem(const_cast<char*>(exe_path));
    please_free_exe_path_when_done = false;
  }
  exe_path = nullptr;
  in_exit_cleanup = false;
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

void set_args(int argc, char** argv) {
  argc_save = argc;
  argv_save = argv;
}

void store_exe_path(const char* path) {
  if (please_free_exe_path_when_done) free_mem(const_cast<char*>(exe_path));
  please_free_exe_path_when_done = false;
  if (path == nullptr || path[0] == '/') {
    exe_path = path;
    return;
  }
  char buf[259];
  if (platform()._getcwd(buf, sizeof buf) == nullptr) {
    exe_path = path;  // nothing reads it; keep what was given
    return;
  }
  size_t dlen = std::strlen(buf), plen = std::strlen(path);
  char* full = static_cast<char*>(get_mem(dlen + 1 + plen + 1));
  std::memcpy(full, buf, dlen);  // NOLINT(bugprone-not-null-terminated-result): path follows
  full[dlen] = '/';
  std::memcpy(full + dlen + 1, path, plen + 1);
  exe_path = full;
  please_free_exe_path_when_done = true;
}

void stop_numeric(int32_t code) {
  if (code != -1) {
    st_printf("STOP %d\n", code);
    sys_exit(code);
  }
  sys_exit(0);
}
