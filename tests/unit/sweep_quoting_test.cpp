// Command lines by the Windows C runtime's rules: the sweep's runs are
// started with one, and on Windows it reads its own by them. Every line
// made gives its words back, here and, on Windows, by the system's own
// CommandLineToArgvW.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quoting.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
std::vector<std::string> system_words(const std::string& line) {
  std::wstring wide(line.begin(), line.end());  // ASCII
  int n = 0;
  wchar_t** argv = ::CommandLineToArgvW(wide.c_str(), &n);
  std::vector<std::string> words;
  for (int i = 0; i < n; ++i) words.emplace_back(argv[i], argv[i] + std::wcslen(argv[i]));
  ::LocalFree(argv);
  return words;
}
#endif

TEST(SweepQuoting, EveryLineGivesItsWordsBack) {
  struct {
    std::vector<std::string> words;
    const char* line;
  } cases[] = {
      {{"C:\\quelmarin\\quelmarin.exe"}, "\"C:\\quelmarin\\quelmarin.exe\""},
      {{"C:\\Mis datos\\curso 2027\\quelmarin.exe"},
       "\"C:\\Mis datos\\curso 2027\\quelmarin.exe\""},
      // The program's name is never escaped: backslashes before its closing
      // quote stay as they are.
      {{"C:\\x\\", "a"}, "\"C:\\x\\\" a"},
      {{"p", "0.3", "1.5"}, "\"p\" 0.3 1.5"},
      {{"p", ""}, "\"p\" \"\""},
      {{"p", "dos palabras", "tab\there"}, "\"p\" \"dos palabras\" \"tab\there\""},
      {{"p", "a\"b"}, "\"p\" \"a\\\"b\""},
      {{"p", "\\\"", "\\\\\""}, "\"p\" \"\\\\\\\"\" \"\\\\\\\\\\\"\""},
      // Backslashes are doubled only before a quote, the closing one too.
      {{"p", "C:\\Mis datos\\"}, "\"p\" \"C:\\Mis datos\\\\\""},
      {{"p", "C:\\datos\\"}, "\"p\" C:\\datos\\"},
      {{"p", "a\\\\b c"}, "\"p\" \"a\\\\b c\""},
      {{"p", "júpiter y más"}, "\"p\" \"júpiter y más\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line;
    ASSERT_TRUE(quote_command_line(c.words, line));
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(command_line_words(line), c.words);
#ifdef _WIN32
    if (line.find("\xC3") == std::string::npos) {
      EXPECT_EQ(system_words(line), c.words);
    }
#endif
  }
  std::string line = "unchanged";
  EXPECT_FALSE(quote_command_line({"a\"b.exe"}, line));
  EXPECT_FALSE(quote_command_line({}, line));
  EXPECT_EQ(line, "unchanged");
}

// Lines no quoting makes, as a shell or a user writes them.
TEST(SweepQuoting, LinesAsTypedAreTakenApartByTheRules) {
  struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"quelmarin-sweep", {"quelmarin-sweep"}},
      {"quelmarin-sweep   -o  sweep  ", {"quelmarin-sweep", "-o", "sweep"}},
      {"\"C:\\Program Files\"\\q.exe x", {"C:\\Program Files\\q.exe", "x"}},
      {"q -o \"mis corridas\"\\planetas", {"q", "-o", "mis corridas\\planetas"}},
      {"q a\\\\\\\"b", {"q", "a\\\"b"}},
      {"q a\\\\\"b c\"", {"q", "a\\b c"}},
      {"q \"a\"\"b\"", {"q", "a\"b"}},
      {"q \"no end", {"q", "no end"}},
      {"q \\\\server\\share", {"q", "\\\\server\\share"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(command_line_words(c.line), c.words);
  }
}

}  // namespace
