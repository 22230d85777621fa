// The command line as options and operands, read one way by every program
// of the companion: -x VALUE or -xVALUE, --name VALUE or --name=VALUE, flags
// alone, "--" ending the options, "-" an operand (standard input).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class option_value {
  none,      // a flag: --force
  required,  // the next word, whatever it is: -o -, --csv -x.csv
  optional,  // the next word unless it begins with '-': --cuerpos [LIST]
};

struct option_spec {
  int id;
  std::string_view short_name;  // "-o", or "" for none
  std::string_view long_name;   // "--output"
  option_value value;
};

// One word of the command line, or an option with its value. `id` is the
// option's, or `operand`.
struct command_word {
  static constexpr int operand = -1;
  int id;
  std::string value;
  bool has_value = false;
  std::string given;  // the option as typed, for messages: "-j", "--jobs"
};

// scan_options: argv[1..] as words. With `numbers_are_operands`, a word
// such as -0.3,1 is an operand, not an unknown option. False at the first
// bad word, with err saying why; `shown` turns a word into the text a
// message shows (on Windows, the ANSI code page into UTF-8).
bool scan_options(int argc, char** argv, const std::vector<option_spec>& known,
                  bool numbers_are_operands, std::vector<command_word>& words, std::string& err,
                  const std::function<std::string(const std::string&)>& shown = {});
