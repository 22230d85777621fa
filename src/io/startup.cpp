// The runtime's start-up and exit: the option records fixed, the standard
// units connected, the recorded command line, the stop statement, and the
// exit-time closing of every unit.
#include "startup.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console_hold.h"
#include "error.h"
#include "memory.h"
#include "platform.h"
#include "runtime_options.h"
#include "unit.h"

namespace {

int argc_save;
char** argv_save;
const char* exe_path;
bool please_free_exe_path_when_done;
bool cleanup_registered;

// Every floating-point exception masked: arithmetic gives the IEEE results.
void set_fpu() { std::fesetenv(FE_DFL_ENV); }

void cleanup_at_exit() { cleanup(); }

}  // namespace

void init() {
#ifdef SIGXFSZ
  // A file-size limit then fails the write with EFBIG, which is reported as
  // a full disk is, instead of killing the run in the middle of a record.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  init_options();
  rearm_console_hold();
  init_units();
  set_fpu();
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
