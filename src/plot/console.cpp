// The hold of a console window of the program's own.
#include "console.h"

#include <cstdio>

#include "files.h"

namespace {

bool show_standard_output(std::string_view text) { return write_text(1, text); }
int next_of_standard_input() { return std::getchar(); }

// The order is that of console_ops: own, show, next.
constexpr console_ops system_ops{own_console, show_standard_output, next_of_standard_input};

}  // namespace

const console_ops& system_console() { return system_ops; }

void hold_own_console(const console_ops& console) {
  if (!console.own()) return;
  if (!console.show("Pulse Intro para cerrar esta ventana.")) return;
  // Characters before the end of the line are read and dropped. The EOF test ends the wait when
  // input closes without a newline, which would otherwise loop forever.
  for (int c = console.next(); c != EOF && c != '\n'; c = console.next()) {
  }
}
