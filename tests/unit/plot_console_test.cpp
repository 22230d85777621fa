// The hold of a console window of the program's own (quelmarin-plot and
// quelmarin-sweep double-clicked, or a file dragged onto them), through a
// faked console: the line shown last, and the input read just past Enter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "console.h"

namespace {

struct faked {
  bool own = false, shows = true;
  std::string input, shown;
  std::size_t read = 0;
};
faked fake;

constexpr console_ops faked_console{
    [] { return fake.own; },
    [](std::string_view text) {
      if (fake.shows) fake.shown += text;
      return fake.shows;
    },
    [] {
      return fake.read < fake.input.size() ? static_cast<unsigned char>(fake.input[fake.read++])
                                           : EOF;
    },
};

TEST(PlotConsole, AWindowOfItsOwnIsHeldUntilEnter) {
  const std::string line = "Pulse Intro para cerrar esta ventana.";
  struct {
    const char* name;
    bool own, shows;
    const char* input;
    std::size_t read_to;
    bool shown;
  } cases[] = {
      {"own: Enter", true, true, "\nlater\n", 1, true},
      {"own: text, then Enter", true, true, "any text\nlater\n", 9, true},
      {"own: the end of input", true, true, "", 0, true},
      {"own: nothing can be shown", true, false, "\n", 0, false},
      {"a shell's console", false, true, "\n", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake = {c.own, c.shows, c.input, "", 0};
    hold_own_console(faked_console);
    EXPECT_EQ(fake.shown, c.shown ? line : "");
    EXPECT_EQ(fake.read, c.read_to);
  }
}

}  // namespace
