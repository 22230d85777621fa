// A program started in a console window of its own (a double click, or a
// file dragged onto it) loses that window, and all it wrote there, the
// moment it ends: it holds the window open until Enter instead. Started
// from a shell or a script, or with its streams redirected, it never waits.
#pragma once

#include <string_view>

// What the hold asks of the console; a test gives its own.
struct console_ops {
  bool (*own)();                        // a console window of this program's alone?
  bool (*show)(std::string_view text);  // text to standard output
  int (*next)();                        // a character of standard input, or EOF at its end
};

// The system's: own_console() and write_text() of files.h, and the C
// library's standard input.
const console_ops& system_console();

// In a console window of its own, one more line, "Pulse Intro para cerrar
// esta ventana.", then standard input read up to the end of a line (or of
// the input); elsewhere nothing. What cannot be shown is not waited for.
void hold_own_console(const console_ops& console = system_console());
