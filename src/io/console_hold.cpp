// Holding a console window of this run's own open at exit, through the
// platform table alone.
#include "console_hold.h"

#include <cstring>

#include "platform.h"

namespace {

bool console_held;

}  // namespace

void rearm_console_hold() { console_held = false; }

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
