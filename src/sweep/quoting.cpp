// Command lines by the Windows C runtime's rules.
#include "quoting.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A word after the first, quoted only when it must be: empty, or holding a
// blank or a double quote.
void append_word(std::string& line, const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    line += word;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only before a double quote: the word's own
    // one, escaped, or the closing one.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

}  // namespace

bool quote_command_line(const std::vector<std::string>& words, std::string& line) {
  if (words.empty() || words[0].find('"') != std::string::npos) return false;
  std::string out = '"' + words[0] + '"';
  for (std::size_t i = 1; i < words.size(); ++i) {
    out += ' ';
    append_word(out, words[i]);
  }
  line = std::move(out);
  return true;
}

std::vector<std::string> command_line_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  // The program's name: quotes open and close, nothing is escaped.
  {
    std::string name;
    bool quoted = false;
    for (; i < line.size() && (quoted || !is_blank(line[i])); ++i) {
      if (line[i] == '"')
        quoted = !quoted;
      else
        name += line[i];
    }
    words.push_back(std::move(name));
  }
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) return words;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';  // "" inside quotes: one, and still quoted
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      word.append(backslashes, '\\');
      if (i < line.size() && (quoted || !is_blank(line[i]))) word += line[i++];
    }
    words.push_back(std::move(word));
  }
}
