// The Solar System's bodies for the course: each one's Bond albedo, orbit
// and observed temperatures, with the source of every value. A catalogue
// is built into the programs; a teacher's own, a text file of the same
// form, can take its place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A value as the catalogue writes it, read as a number, with its source.
struct sourced_value {
  std::string text;  // as written: "0.306", "~214"
  double value = 0;
  std::string source;
};

struct observed_temperature {
  sourced_value t;   // K
  std::string kind;  // "superficie media", "T efectiva"...
};

struct body {
  std::string key;                               // its folder in a sweep: tierra, júpiter
  std::string name;                              // Tierra, Júpiter
  std::vector<sourced_value> albedos;            // the first the one used
  sourced_value distance, perihelion, aphelion;  // AU
  bool has_black_body = false;
  sourced_value black_body;  // the fast rotator's T the source prints, K
  std::vector<observed_temperature> observed;
  std::string reason;  // why the observed temperatures differ
};

struct source {
  std::string id, citation, date;
};

struct catalogue {
  std::vector<source> sources;
  std::vector<body> bodies;
  const source* find_source(std::string_view id) const;
};

struct catalogue_error {
  std::size_t line = 0;
  std::string what;
};

// read_catalogue: the catalogue's text. False at its first bad line, which
// err names; a name (key or display name) that another body has too, as
// find_body compares them, is refused naming both lines. Keys and names are
// kept composed (to_nfc).
bool read_catalogue(std::string_view text, catalogue& c, catalogue_error& err);

// The catalogue built into the programs.
const catalogue& builtin_catalogue();
std::string_view builtin_catalogue_text();

// A body by its name or key, without regard to case, accents or how its
// letters are composed ("Jupiter", "JÚPITER", "júpiter"), with ":N"
// choosing its Nth albedo ("tierra:2"). A catalogue's names are unique so.
// The body, and in *albedo the index of the albedo chosen; nullptr with
// err set when there is none such.
const body* find_body(const catalogue& c, std::string_view name, std::size_t* albedo,
                      std::string& err);

// A name in Unicode's composed form (NFC) for the letters the catalogue and
// Spanish write: a vowel (or y) and a combining grave, acute, circumflex,
// tilde or diaeresis, n and a tilde, c and a cedilla, in either case, made
// the one letter they stand for ("u" and U+0301, as macOS pastes "ú", is
// "ú"); all else as it is. Names are compared, and folders named, so.
std::string to_nfc(std::string_view name);

// The known names, "mercurio, venus, ...", for a message.
std::string body_names(const catalogue& c);
