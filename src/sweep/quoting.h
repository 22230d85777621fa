// A Windows program is handed one command line and takes it apart into its
// arguments itself, by its C runtime's rules; these are those rules, both
// ways, on UTF-8 text (every character the rules give a meaning to is
// ASCII). The sweep starts its runs with a command line made by them, and
// on Windows reads its own by them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// quote_command_line: the words as one command line that the rules give
// back word for word. The first is the program's name, which the rules take
// apart differently: quoted whole, it may hold blanks but no double quote,
// and no file name holds one. False, line unchanged, for such a first word.
bool quote_command_line(const std::vector<std::string>& words, std::string& line);

// command_line_words: the arguments a program is given for its line.
// Blanks and tabs separate words outside double quotes. After the first
// word, 2n backslashes and a double quote give n backslashes and open or
// close a quoted part, 2n+1 give n and a double quote, and backslashes
// elsewhere are themselves; two double quotes inside a quoted part give one.
std::vector<std::string> command_line_words(std::string_view line);
