// The catalogue of bodies, read line by line.
#include "catalogue.h"

#include <algorithm>
#include <charconv>  // integers
#include <cmath>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "labels.h"

// The text of data/cuerpos.csv, made into the programs by the build.
extern const char quelmarin_builtin_catalogue[];

namespace {

// '\r' counts as blank so that a catalogue saved with CRLF line ends reads the same:
// read_catalogue cuts at '\n' alone and trimmed drops what is left.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into the caller's text, so it holds only as long as that text does.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The fields of a line split at ';', at most `count`, the last taking the
// rest of the line.
std::vector<std::string_view> fields_of(std::string_view line, std::size_t count) {
  std::vector<std::string_view> out;
  // Stops one short of `count`, so a ';' inside the last field stays part of it. A line with too
  // few fields gives a shorter vector, which the callers check by its size.
  while (out.size() + 1 < count) {
    std::size_t semi = line.find(';');
    if (semi == std::string_view::npos) break;
    out.push_back(trimmed(line.substr(0, semi)));
    line.remove_prefix(semi + 1);
  }
  out.push_back(trimmed(line));
  return out;
}

// An empty field gives one empty alternative, not none. sourced refuses it, so an empty ALBEDOS
// field is an error and each body read has at least one albedo.
std::vector<std::string_view> alternatives(std::string_view field) {
  std::vector<std::string_view> out;
  for (;;) {
    std::size_t bar = field.find('|');
    out.push_back(trimmed(field.substr(0, bar)));
    if (bar == std::string_view::npos) return out;
    field.remove_prefix(bar + 1);
  }
}

// A number as the catalogue writes one: digits with a point, "~" before
// one that is approximate.
bool number_of(std::string_view text, double& v) {
  // Only this local view loses the "~": sourced keeps the text as written, so "~214" has the value
  // 214 and the text "~214".
  if (!text.empty() && text.front() == '~') text.remove_prefix(1);
  return number_from_text(text, v) && std::isfinite(v);
}

// "VALUE [ID]", or with `kind`, "VALUE KIND [ID]".
bool sourced(std::string_view text, sourced_value& out, std::string* kind, std::string& why) {
  // The last '[' opens the source, so a kind may hold brackets of its own. Empty text has no '['
  // and fails the first test, before back() could be called on it.
  std::size_t open = text.rfind('[');
  if (open == std::string_view::npos || text.back() != ']') {
    why = "'" + std::string(text) + "' has no source: VALUE [ID]";
    return false;
  }
  // In "~214 media [a]" the '[' is at 11 of 14 characters, so the source is the 14 - 11 - 2 = 1
  // character from 12 on: "a".
  out.source = std::string(trimmed(text.substr(open + 1, text.size() - open - 2)));
  std::string_view rest = trimmed(text.substr(0, open));
  // The first blank ends the value. All after it is the kind, which may have blanks of its own.
  std::size_t blank = rest.find_first_of(" \t");
  std::string_view value = rest.substr(0, blank);
  if (kind) {
    *kind = blank == std::string_view::npos ? "" : std::string(trimmed(rest.substr(blank)));
    if (kind->empty()) {
      why = "'" + std::string(text) + "' says no kind of temperature: VALUE KIND [ID]";
      return false;
    }
  } else if (blank != std::string_view::npos) {
    why = "'" + std::string(text) + "' is not VALUE [ID]";
    return false;
  }
  out.text = std::string(value);
  // `out` is already filled in when this fails, so a caller must not use it after false.
  if (out.source.empty() || !number_of(value, out.value)) {
    why = "'" + std::string(text) + "' is not VALUE [ID]";
    return false;
  }
  return true;
}

// A name as it is looked for: composed, lower case, its accents gone.
std::string folded(std::string_view typed) {
  // Composing first leaves each accented letter as the two bytes the map below is keyed by,
  // however it was typed.
  const std::string name = to_nfc(typed);
  static const std::map<std::string, char> letters = {
      {"á", 'a'}, {"à", 'a'}, {"ä", 'a'}, {"â", 'a'}, {"é", 'e'}, {"è", 'e'}, {"ë", 'e'},
      {"ê", 'e'}, {"í", 'i'}, {"ì", 'i'}, {"ï", 'i'}, {"î", 'i'}, {"ó", 'o'}, {"ò", 'o'},
      {"ö", 'o'}, {"ô", 'o'}, {"ú", 'u'}, {"ù", 'u'}, {"ü", 'u'}, {"û", 'u'}, {"ñ", 'n'},
      {"ç", 'c'}, {"Á", 'a'}, {"À", 'a'}, {"Ä", 'a'}, {"Â", 'a'}, {"É", 'e'}, {"È", 'e'},
      {"Ë", 'e'}, {"Ê", 'e'}, {"Í", 'i'}, {"Ì", 'i'}, {"Ï", 'i'}, {"Î", 'i'}, {"Ó", 'o'},
      {"Ò", 'o'}, {"Ö", 'o'}, {"Ô", 'o'}, {"Ú", 'u'}, {"Ù", 'u'}, {"Ü", 'u'}, {"Û", 'u'},
      {"Ñ", 'n'}, {"Ç", 'c'}};
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < name.size()) {
      // C3 leads the two-byte letters U+00C0 to U+00FF. One that the map lacks is kept as it is:
      // its first byte goes out here, its second on the next turn.
      auto it = letters.find(name.substr(i, 2));
      if (it != letters.end()) {
        out += it->second;
        ++i;
      } else {
        out += name[i];
      }
    } else {
      out += name[i];
    }
  }
  return out;
}

}  // namespace

std::string to_nfc(std::string_view name) {
  // Each upper-case letter, the second byte of its mark's UTF-8 (CC 80 is
  // U+0300) and the letter composed, U+00C0 to U+00DD; each lower-case one
  // is 0x20 above both.
  struct joined {
    char base;
    unsigned char mark;
    unsigned char letter;
  };
  static constexpr joined table[] = {
      {'A', 0x80, 0xC0}, {'E', 0x80, 0xC8}, {'I', 0x80, 0xCC}, {'O', 0x80, 0xD2},
      {'U', 0x80, 0xD9}, {'A', 0x81, 0xC1}, {'E', 0x81, 0xC9}, {'I', 0x81, 0xCD},
      {'O', 0x81, 0xD3}, {'U', 0x81, 0xDA}, {'Y', 0x81, 0xDD}, {'A', 0x82, 0xC2},
      {'E', 0x82, 0xCA}, {'I', 0x82, 0xCE}, {'O', 0x82, 0xD4}, {'U', 0x82, 0xDB},
      {'A', 0x83, 0xC3}, {'N', 0x83, 0xD1}, {'O', 0x83, 0xD5}, {'A', 0x88, 0xC4},
      {'E', 0x88, 0xCB}, {'I', 0x88, 0xCF}, {'O', 0x88, 0xD6}, {'U', 0x88, 0xDC},
      {'C', 0xA7, 0xC7}};
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // The mark comes after its letter, so each byte looks two ahead. The length test keeps both
    // bytes of the mark inside the name.
    if (i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xCC) {
      bool lower = c >= 'a' && c <= 'z';
      char upper = lower ? static_cast<char>(c - 0x20) : c;
      auto mark = static_cast<unsigned char>(name[i + 2]);
      // A character that is no letter goes in unchanged, matches no row and is copied below, and
      // its mark after it.
      const joined* j = std::find_if(std::begin(table), std::end(table), [&](const joined& t) {
        return t.base == upper && t.mark == mark;
      });
      if (j != std::end(table)) {
        // For "u" and CC 81 the row is U, 81, DA; lower case makes it FA, and 80 + (FA - C0) is
        // BA, so C3 BA is written: "ú".
        unsigned letter = j->letter + (lower ? 0x20u : 0u);  // U+00xx: C3, then 80 + xx - C0
        out += static_cast<char>(0xC3);
        out += static_cast<char>(0x80 + (letter - 0xC0));
        // With the loop's own step this passes all three bytes, the letter and its mark.
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// The pointer goes into `sources`, so it is good only until that vector changes.
const source* catalogue::find_source(std::string_view id) const {
  for (const source& s : sources)
    if (s.id == id) return &s;
  return nullptr;
}

// The catalogue is emptied first and filled line by line, so after false it holds the part read
// before the error and is not to be used.
bool read_catalogue(std::string_view text, catalogue& c, catalogue_error& err) {
  c = {};
  // Sources may come after the bodies that cite them: checked at the end,
  // naming the line that cites one missing.
  std::vector<std::pair<std::size_t, std::string>> cited;
  // Every body's key and name as find_body compares them, and its line.
  struct seen_name {
    std::size_t line;
    bool is_key;
  };
  std::unordered_map<std::string, seen_name> names;
  // The sources' ids, which a catalogue of thousands looks up at each value.
  std::unordered_set<std::string_view> source_ids;
  auto fail = [&](std::size_t line, std::string what) {
    err = {line, std::move(what)};
    return false;
  };
  std::size_t line_no = 0;
  // `<=` lets the text after the last '\n' count as a line, even an empty one. Setting start to
  // size + 1 is what ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    ++line_no;
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    // Without a ';' the whole line is the tag, so a bare "fuente" is told the form of a source
    // rather than that its line is of no known sort.
    std::string_view tag = trimmed(line.substr(0, line.find(';')));
    std::string why;
    if (tag == "fuente") {
      std::vector<std::string_view> f = fields_of(line, 4);
      // Only the date may be empty.
      if (f.size() != 4 || f[1].empty() || f[2].empty())
        return fail(line_no, "a source is fuente;ID;CITATION;DATE");
      // The set's views point into `text`, which stays put, and not into c.sources, whose strings
      // can move as the vector grows.
      if (!source_ids.emplace(f[1]).second)
        return fail(line_no, "source '" + std::string(f[1]) + "' twice");
      c.sources.push_back({std::string(f[1]), std::string(f[2]), std::string(f[3])});
    } else if (tag == "cuerpo") {
      std::vector<std::string_view> f = fields_of(line, 10);
      // There are never more than ten fields, since the reason takes any further ';', so this
      // catches lines that are too short.
      if (f.size() != 10)
        return fail(line_no,
                    "a body is cuerpo;KEY;NAME;ALBEDOS;A;PERIHELION;APHELION;T_BLACK_BODY;"
                    "OBSERVED;REASON, found " +
                        std::to_string(f.size()) + " fields");
      body b;
      b.key = to_nfc(f[1]);
      b.name = to_nfc(f[2]);
      // ':' is kept out because find_body takes it as the start of an albedo's number, and ','
      // because body_names puts it between keys.
      if (b.key.empty() || b.name.empty() || b.key.find_first_of("/\\:,") != std::string::npos)
        return fail(line_no, "a body's key is a folder's name without / \\ : or ,");
      // A name finds one body: no key or name as another body's key or name.
      std::string key = folded(b.key), name = folded(b.name);
      // Both are looked up before either is added, so a body whose key and name fold alike, as
      // "tierra" and "Tierra" do, does not clash with itself.
      for (const std::string* mine : {&key, &name}) {
        auto other = names.find(*mine);
        if (other == names.end()) continue;
        std::string lines =
            ", on lines " + std::to_string(other->second.line) + " and " + std::to_string(line_no);
        if (mine == &key && other->second.is_key)
          return fail(line_no, "body '" + b.key + "' twice" + lines);
        return fail(line_no, "name '" + (mine == &key ? b.key : b.name) + "' twice" + lines +
                                 " (a name finds one body)");
      }
      names.emplace(key, seen_name{line_no, true});
      // When the name folds to the key, emplace leaves the entry above in place, and is_key stays
      // true for the message about a key given twice.
      names.emplace(name, seen_name{line_no, false});
      for (std::string_view a : alternatives(f[3])) {
        sourced_value v;
        if (!sourced(a, v, nullptr, why)) return fail(line_no, "albedo " + why);
        if (!(v.value >= 0 && v.value <= 1))
          return fail(line_no, "albedo " + v.text + " is not between 0 and 1");
        b.albedos.push_back(std::move(v));
      }
      // In the order of fields 4, 5 and 6, which the loop counts on, as it does on the same order
      // in `what`.
      sourced_value* orbit[] = {&b.distance, &b.perihelion, &b.aphelion};
      const char* what[] = {"semi-major axis", "perihelion", "aphelion"};
      for (int k = 0; k < 3; ++k) {
        if (!sourced(f[4 + k], *orbit[k], nullptr, why))
          return fail(line_no, std::string(what[k]) + " " + why);
        if (!(orbit[k]->value > 0))
          return fail(line_no, std::string(what[k]) + " " + orbit[k]->text + " is not above 0");
      }
      // An empty field means that the source prints no such temperature; has_black_body tells this
      // from a value.
      if (!f[7].empty()) {
        if (!sourced(f[7], b.black_body, nullptr, why))
          return fail(line_no, "black-body temperature " + why);
        b.has_black_body = true;
      }
      if (!f[8].empty())
        for (std::string_view o : alternatives(f[8])) {
          observed_temperature t;
          if (!sourced(o, t.t, &t.kind, why)) return fail(line_no, "observed temperature " + why);
          if (!(t.t.value > 0))
            return fail(line_no, "observed temperature " + t.t.text + " is not above 0");
          b.observed.push_back(std::move(t));
        }
      b.reason = std::string(f[9]);
      for (const sourced_value* v : {&b.distance, &b.perihelion, &b.aphelion})
        cited.emplace_back(line_no, v->source);
      for (const sourced_value& v : b.albedos) cited.emplace_back(line_no, v.source);
      if (b.has_black_body) cited.emplace_back(line_no, b.black_body.source);
      for (const observed_temperature& t : b.observed) cited.emplace_back(line_no, t.t.source);
      c.bodies.push_back(std::move(b));
    } else {
      return fail(line_no,
                  "a line is a source (fuente;...) or a body (cuerpo;...), or a comment (#)");
    }
  }
  // Citations are checked in the order they were read, so the error names the first line that
  // cites a missing source.
  for (const auto& [line, id] : cited)
    if (!source_ids.contains(id)) return fail(line, "source '" + id + "' is not in the catalogue");
  if (c.bodies.empty()) return fail(line_no, "the catalogue holds no body");
  return true;
}

std::string_view builtin_catalogue_text() { return quelmarin_builtin_catalogue; }

// Parsed at the first call and kept until the program ends, so the bodies find_body points to in
// it stay valid.
const catalogue& builtin_catalogue() {
  static const catalogue c = [] {
    catalogue parsed;
    catalogue_error err;
    // The build checks the file it makes into the programs (a unit test
    // reads it), so this never fails.
    read_catalogue(builtin_catalogue_text(), parsed, err);
    return parsed;
  }();
  return c;
}

const body* find_body(const catalogue& c, std::string_view name, std::size_t* albedo,
                      std::string& err) {
  std::size_t choice = 0;
  std::size_t colon = name.rfind(':');
  std::string_view bare = name;
  if (colon != std::string_view::npos) {
    std::string_view n = name.substr(colon + 1);
    auto r = std::from_chars(n.data(), n.data() + n.size(), choice);
    // The number must fill all the text after the colon: "tierra:", "tierra:2x" and "tierra:0" are
    // all refused, as is a number too large for size_t.
    if (r.ec != std::errc() || r.ptr != n.data() + n.size() || choice == 0) {
      err = "'" + std::string(name) + "': after ':' comes the number of an albedo, 1 or more";
      return nullptr;
    }
    // From the count people use to an index: "tierra:2" gives 1. Without a colon the choice stays
    // 0, the first albedo.
    --choice;
    bare = name.substr(0, colon);
  }
  std::string want = folded(trimmed(bare));
  for (const body& b : c.bodies) {
    // The first match is the only one in a catalogue that read_catalogue accepted, since it
    // compares names through the same folded().
    if (folded(b.key) != want && folded(b.name) != want) continue;
    if (choice >= b.albedos.size()) {
      err = "'" + std::string(name) + "': " + b.name + " has " + std::to_string(b.albedos.size()) +
            (b.albedos.size() == 1 ? " albedo" : " albedos");
      return nullptr;
    }
    // A caller that does not need the index may pass null; an albedo number out of range is still
    // refused above.
    if (albedo) *albedo = choice;
    return &b;
  }
  err = "no body '" + std::string(bare) + "' in the catalogue; it knows " + body_names(c);
  return nullptr;
}

// Lists the keys, in the catalogue's order, and not the display names.
std::string body_names(const catalogue& c) {
  std::string out;
  for (const body& b : c.bodies) out += (out.empty() ? "" : ", ") + b.key;
  return out;
}
