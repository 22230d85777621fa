// The command line, word by word.
#include "options.h"

namespace {

// The second character alone decides: -0.3,1 and -.5 pass whatever follows, while a lone "-" is
// too short.
bool looks_numeric(std::string_view a) {
  return a.size() > 1 && a[0] == '-' && ((a[1] >= '0' && a[1] <= '9') || a[1] == '.');
}

}  // namespace

// Words are appended in the order typed and never cleared first; on false, those before the bad
// word are still there.
bool scan_options(int argc, char** argv, const std::vector<option_spec>& known,
                  bool numbers_are_operands, std::vector<command_word>& words, std::string& err,
                  const std::function<std::string(const std::string&)>& shown) {
  // An empty std::function throws when called, so without `shown` the word goes into the message
  // as it is.
  auto show = [&](std::string_view s) { return shown ? shown(std::string(s)) : std::string(s); };
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // The empty test must precede a[0]; an empty word becomes an operand, left for the caller to
    // judge.
    if (!options || a == "-" || a.empty() || a[0] != '-' ||
        (numbers_are_operands && looks_numeric(a))) {
      words.push_back({command_word::operand, std::string(a), true, {}});
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    const option_spec* found = nullptr;
    std::string_view given, inline_value;
    bool has_inline = false;
    for (const option_spec& s : known) {
      // The whole name is tried before the attached forms, or "-o" alone would match as -oVALUE
      // with an empty value.
      if (a == s.long_name || (!s.short_name.empty() && a == s.short_name)) {
        found = &s;
        given = a;
      } else if (a.starts_with(s.long_name) && a.size() > s.long_name.size() &&
                 a[s.long_name.size()] == '=') {
        found = &s;
        given = s.long_name;
        // --output= gives an empty value that still counts as given; -o=x, through the branch
        // below, gives "=x".
        inline_value = a.substr(s.long_name.size() + 1);
        has_inline = true;
      } else if (!s.short_name.empty() && s.value != option_value::none &&
                 a.starts_with(s.short_name) && !a.starts_with("--")) {
        found = &s;
        given = s.short_name;
        inline_value = a.substr(s.short_name.size());
        has_inline = true;
      }
      if (found) break;
    }
    if (!found) {
      err = "unknown option '" + show(a) + "'";
      return false;
    }
    command_word w{found->id, {}, false, std::string(given)};
    if (has_inline) {
      if (found->value == option_value::none) {
        err = "option '" + std::string(given) + "' takes no value";
        return false;
      }
      w.value = inline_value;
      w.has_value = true;
    } else if (found->value == option_value::required) {
      if (i + 1 >= argc) {
        err = "option '" + std::string(given) + "' needs an argument";
        return false;
      }
      // Stepping i past the value keeps the loop from reading it again as an option or operand.
      w.value = argv[++i];
      w.has_value = true;
    } else if (found->value == option_value::optional && i + 1 < argc && argv[i + 1][0] != '-') {
      w.value = argv[++i];
      w.has_value = true;
    }
    words.push_back(std::move(w));
  }
  return true;
}
