// The runs of a sweep, read and checked before anything runs.
#include "plan.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "table.h"

namespace {

// A carriage return counts as blank, so a file of runs with Windows line ends reads like any
// other: trimmed() takes the '\r' left at the end of each line.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// ---- Decimal arithmetic for ranges -------------------------------------------
// A range's values are exact: START + i*STEP in decimal digits, never in
// binary, so that 0.25:2.25:0.5 gives 2.25 and not 2.2499999.

// A number as its digits: value = (negative ? -1 : 1) * digits * 10^-decimals,
// digits without leading zeros ("" for zero).
struct decimal {
  // Not set on zero: to_decimal and add both clear it there, since less() looks at the signs first
  // and would put a negative zero below zero.
  bool negative = false;
  // compare_magnitudes orders numbers by length first, so a leading zero in here would give wrong
  // comparisons.
  std::string digits;
  // May exceed the count of digits: 0.05 is "5" with 2 decimals. Trailing zeros typed count too,
  // so 0.50 is "50" with 2, and a range keeps the decimals its START or STEP was written with.
  int decimals = 0;
};

// Ranges are for values a person types; past this many digits they mean
// nothing to a run either (beyond a double's range).
constexpr int max_range_digits = 400;

// The number of a value's text, the forms a run reads (E, D or a sign
// alone before the exponent). False for the words and anything else.
bool to_decimal(std::string_view text, decimal& d) {
  // The point is dropped and the places after it counted, then the exponent moves that count.
  // "1.5e-3" gives digits 15, one place after the point and exponent -3, so 1 + 3 = 4 decimals: 15
  // * 10^-4.
  std::size_t i = 0;
  d = {};
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  std::string digits;
  int after_point = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      digits += text[i];
      if (point) ++after_point;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // At least one digit is needed before the exponent, which also turns away the words, a lone sign
  // and a lone point.
  if (digits.empty()) return false;
  long exponent = 0;
  if (i < text.size()) {
    char c = text[i];
    // Without a letter, a sign must begin the exponent: "1+2" is 1 * 10^2. Any other character
    // stays where it is and fails the digit test below.
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    // An exponent begun but without digits, such as "1e" or "1e+", is refused.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      if (!is_digit(text[i])) return false;
      // Digits past the cap are still checked but no longer added, so a very long exponent cannot
      // overflow. The value stays under a million, already far beyond max_range_digits.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (minus) exponent = -exponent;
  }
  long decimals = after_point - exponent;
  // A positive exponent that outruns the decimals becomes zeros at the end: "25e2" has -2
  // decimals, so it turns into "2500" with 0. The length is tested before the zeros are added, so
  // that a huge exponent never builds a huge string.
  if (decimals < 0) {
    if (digits.size() + static_cast<std::size_t>(-decimals) > max_range_digits) return false;
    digits.append(static_cast<std::size_t>(-decimals), '0');
    decimals = 0;
  }
  if (decimals > max_range_digits || digits.size() > max_range_digits) return false;
  std::size_t lead = digits.find_first_not_of('0');
  d.digits = lead == std::string::npos ? std::string() : digits.substr(lead);
  d.decimals = static_cast<int>(decimals);
  if (d.digits.empty()) d.negative = false;
  return true;
}

// Magnitudes: digit strings without leading zeros.
int compare_magnitudes(const std::string& a, const std::string& b) {
  // With no leading zeros, the longer string is the larger number; at equal length, the order of
  // the characters is the order of the numbers.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string add_magnitudes(const std::string& a, const std::string& b) {
  std::string out;
  int carry = 0;
  // Works from the last digit to the first and reverses at the end. The loop goes on while a carry
  // is left, which gives the extra digit of 75 + 50 = 125. Zero is "", so adding it returns the
  // other number unchanged.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int s = carry;
    if (i < a.size()) s += a[a.size() - 1 - i] - '0';
    if (i < b.size()) s += b[b.size() - 1 - i] - '0';
    out += static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// a - b for a >= b.
std::string subtract_magnitudes(const std::string& a, const std::string& b) {
  std::string out;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A digit below zero borrows ten from the next one. For 100 - 25: 0 - 5 gives 5 and a borrow,
    // 0 - 1 - 2 gives 7 and a borrow, 1 - 1 gives 0. The result, backwards, is "570"; its end
    // zero, a leading one once reversed, is dropped to leave 75. Equal numbers leave "".
    int s = a[a.size() - 1 - i] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = s < 0;
    out += static_cast<char>('0' + (s + 10) % 10);
  }
  while (!out.empty() && out.back() == '0') out.pop_back();
  std::reverse(out.begin(), out.end());
  return out;
}

// The same number with `decimals` decimals (no fewer than it has).
decimal scaled(decimal d, int decimals) {
  // Zero keeps its empty digits: zeros appended to it would be leading zeros, and it would no
  // longer compare as zero.
  if (!d.digits.empty()) d.digits.append(static_cast<std::size_t>(decimals - d.decimals), '0');
  d.decimals = decimals;
  return d;
}

// Sum and comparison of two numbers of the same decimals.
decimal add(const decimal& a, const decimal& b) {
  // Numbers of one sign add their magnitudes. Of two signs, the smaller magnitude is taken from
  // the larger, whose sign the result keeps: -0.2 + 0.5 is 5 - 2 = 3 tenths, positive. The
  // decimals are taken from `a` alone, so both must have been through scaled() to the same count.
  decimal out;
  out.decimals = a.decimals;
  if (a.negative == b.negative) {
    out.digits = add_magnitudes(a.digits, b.digits);
    out.negative = a.negative;
  } else if (compare_magnitudes(a.digits, b.digits) >= 0) {
    out.digits = subtract_magnitudes(a.digits, b.digits);
    out.negative = a.negative;
  } else {
    out.digits = subtract_magnitudes(b.digits, a.digits);
    out.negative = b.negative;
  }
  if (out.digits.empty()) out.negative = false;
  return out;
}

bool less(const decimal& a, const decimal& b) {
  // When the signs differ, the negative one is less. Between two negatives the order of magnitudes
  // turns round: -3 is less than -2 because 3 is the larger.
  if (a.negative != b.negative) return a.negative;
  int c = compare_magnitudes(a.digits, b.digits);
  return a.negative ? c > 0 : c < 0;
}

// Written with `shown` decimals, which drops only zeros: "0.50", "-0.2", "10".
std::string text_of(const decimal& d, int shown) {
  // Needs `shown` no larger than d.decimals. For zero the digits are empty and the unsigned
  // subtraction may wrap, but substr then just takes the whole empty string.
  std::string digits =
      d.digits.substr(0, d.digits.size() - static_cast<std::size_t>(d.decimals - shown));
  // Zeros are put in front until one digit stands before the point: 50 hundredths shown with 2
  // decimals goes from "50" to "050" to "0.50", and zero becomes "0.00".
  if (digits.size() <= static_cast<std::size_t>(shown))
    digits.insert(0, static_cast<std::size_t>(shown) + 1 - digits.size(), '0');
  if (shown > 0) digits.insert(digits.size() - static_cast<std::size_t>(shown), ".");
  return (d.negative ? "-" : "") + digits;
}

// ---- Checks --------------------------------------------------------------------

// The run reads a word or number up to a separator: blanks, commas,
// semicolons, a slash or a line end; and "2*0.5" as two values.
bool holds_separator(std::string_view text) {
  return text.find_first_of(" \t\r\n,;/*") != std::string_view::npos;
}

// A text whose digits before the exponent are not all zeros: read as 0,
// it stands for a number too small for a double.
bool nonzero_mantissa(std::string_view text) {
  // Stops at the first character that is neither digit nor point, so the digits of an exponent do
  // not count: "0e5" is a true zero, "1e-400" is not.
  std::size_t i = text.find_first_not_of("+-");
  for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i)
    if (text[i] >= '1' && text[i] <= '9') return true;
  return false;
}

std::string what(quantity q) { return q == quantity::albedo ? "albedo " : "distance "; }

// Windows's device names, which no file or folder may have, with or
// without an extension, in any case.
bool reserved_on_windows(std::string_view name) {
  // Cut at the first dot, not the last, so "nul.tar.gz" is caught as well as "nul". Blanks before
  // the dot go too.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && is_digit(stem[3]))
    return true;
  // COM¹, LPT²... (superscript digits, in UTF-8).
  for (const char* super : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
    if (stem == std::string("COM") + super || stem == std::string("LPT") + super) return true;
  return false;
}

// A name as a disk that ignores case sees it: ASCII and the Latin letters
// of Spanish and its neighbours (Á, Ñ, Ü... in UTF-8) in lower case.
std::string folded(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      auto n = static_cast<unsigned char>(out[i + 1]);
      // The capitals from À to Þ lie 0x20 below their small letters in the second byte. 0x97 is
      // the multiplication sign, which has no case, and 0x9F is ß, already small.
      if (n >= 0x80 && n <= 0x9E && n != 0x97) out[i + 1] = static_cast<char>(n + 0x20);
      ++i;
    } else if ((c == 0xC4 || c == 0xC5) && i + 1 < out.size()) {
      // Latin Extended-A: mostly pairs, upper case even, from U+0100 to U+017F.
      unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3Fu);
      // In these two stretches the capitals have odd code points: Ł is U+0141 and ł U+0142, while
      // elsewhere a pair begins on an even one, as Ā U+0100 and ā U+0101. The three code points
      // left out below stand outside the pairs.
      bool odd_upper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
      if (cp != 0x138 && cp != 0x149 && cp != 0x17F && ((cp % 2 == 0) != odd_upper)) {
        ++cp;
        // Both bytes are written again because adding one can carry into the first: Ŀ (C4 BF,
        // U+013F) becomes ŀ (C5 80, U+0140). The length never changes.
        out[i] = static_cast<char>(0xC0 | (cp >> 6));
        out[i + 1] = static_cast<char>(0x80 | (cp & 0x3F));
      }
      ++i;
    }
  }
  return out;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF (a Latin-1 "año" is none of it).
bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    // How many continuation bytes the first byte calls for, with 4 as the mark of a byte that can
    // begin no character: a stray continuation, C0 and C1 (overlong forms only), or F5 and above.
    // In a Latin-1 "año", F1 asks for three more bytes where only one is left, so the text is
    // refused.
    std::size_t more = b < 0x80                 ? 0
                       : b >= 0xC2 && b <= 0xDF ? 1
                       : b >= 0xE0 && b <= 0xEF ? 2
                       : b >= 0xF0 && b <= 0xF4 ? 3
                                                : 4;
    if (more == 4 || text.size() - i <= more) return false;  // a bad first byte, or cut short
    // The second byte's range, narrowed where the first allows overlong
    // forms, surrogates or code points past U+10FFFF.
    unsigned char low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    unsigned char high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t k = 1; k <= more; ++k) {
      unsigned char c = byte(i + k);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string in_quotes(std::string_view text) {
  // Lengths are in bytes. A text of up to 40 is quoted whole; a longer one is cut at 32 or a
  // little before, so that a message stays short whatever was typed.
  constexpr std::size_t shown = 40;
  if (text.size() <= shown) return "'" + std::string(text) + "'";
  std::size_t cut = 32;
  // Never inside a character of UTF-8.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(text.substr(0, cut)) + "…' (" + std::to_string(text.size()) +
         " characters)";
}

bool check_value(std::string_view text, std::string& err) {
  double v;
  // Separators are looked for before parsing, because a run would stop at one or split the text
  // there: "1/2" must not pass for a number.
  if (text.empty() || holds_separator(text) || !parse_field(text, v)) {
    err = in_quotes(text) + " is not a number";
    return false;
  }
  return true;
}

double value_of(std::string_view text) {
  // Whether the parse succeeded is not reported, so this is for texts that have passed
  // check_value.
  double v = 0;
  parse_field(text, v);
  return v;
}

bool check_quantity(quantity q, std::string_view text, std::string& err) {
  // The order matters: a text that is no number is refused first, then NaN, which would otherwise
  // fail the range tests below and be reported as out of range.
  if (!check_value(text, err)) return false;
  double v = value_of(text);
  std::string shown = what(q) + in_quotes(text);
  if (std::isnan(v)) {
    err = shown + " is not a number a run can use";
    return false;
  }
  if (q == quantity::albedo && !(v >= 0 && v <= 1)) {
    err = shown + " is not between 0 and 1";
    return false;
  }
  if (q == quantity::distance && !(v > 0)) {
    // A distance typed above zero but too small for a double reads as 0. The message says so,
    // since "1e-400 is not above 0" alone would puzzle whoever typed it. A plain "0" or "-0" gets
    // no such note.
    bool tiny = v == 0 && text.front() != '-' && nonzero_mantissa(text);
    err = shown + " is not above 0" + (tiny ? " (a run reads it as 0)" : "");
    return false;
  }
  if (q == quantity::distance && std::isinf(v)) {
    err = shown + " is too large (a run reads it as infinity)";
    return false;
  }
  return true;
}

bool parse_pair(std::string_view text, sweep_run& run, std::string& err) {
  constexpr const char* hint = " (one comma between them; the decimal mark is a point)";
  std::size_t comma = text.find(',');
  // Exactly one comma is accepted. "0,3,1,5", typed with decimal commas, could be split in several
  // ways, so it is refused with the hint rather than guessed at.
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    err = in_quotes(text) + " is not a pair ALBEDO,DISTANCE" +
          (comma == std::string_view::npos ? std::string() : std::string(hint));
    return false;
  }
  run.albedo = std::string(text.substr(0, comma));
  run.distance = std::string(text.substr(comma + 1));
  std::string why;
  if (!check_quantity(quantity::albedo, run.albedo, why) ||
      !check_quantity(quantity::distance, run.distance, why)) {
    err = "pair " + in_quotes(text) + ": " + why + hint;
    return false;
  }
  return true;
}

bool parse_values(std::string_view text, std::vector<std::string>& values, std::string& err) {
  // One colon anywhere makes the text a range; otherwise it is a list. List values are kept as
  // typed, so "0.30" stays "0.30" in the run's input and in its folder's name.
  values.clear();
  std::string why;
  if (text.find(':') == std::string_view::npos) {
    for (std::size_t start = 0;;) {
      std::size_t comma = text.find(',', start);
      std::string_view v =
          text.substr(start, comma == std::string_view::npos ? comma : comma - start);
      // An empty item fails here, so "0.3,,1" and a comma at the end are refused rather than
      // skipped.
      if (!check_value(v, why)) {
        err = in_quotes(text) + ": " + why;
        return false;
      }
      values.emplace_back(v);
      if (values.size() > max_runs) {
        err = in_quotes(text) + " has more than " + std::to_string(max_runs) + " values";
        return false;
      }
      if (comma == std::string_view::npos) return true;
      start = comma + 1;
    }
  }
  std::string_view parts[3];
  std::size_t n = 0, start = 0;
  // Leaves n as the number of colons, up to 3. "0:1:0.25" breaks at n = 2 with its three parts
  // filled, "0:1" at n = 1, and a text with three colons or more runs out at n = 3, so only 2 is a
  // range.
  for (; n < 3; ++n) {
    std::size_t colon = text.find(':', start);
    parts[n] = text.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  std::string range = "range " + in_quotes(text) + ": ";
  if (n != 2) {
    err = in_quotes(text) + " is not a range START:STOP:STEP";
    return false;
  }
  decimal d[3];
  for (std::size_t k = 0; k < 3; ++k) {
    if (!check_value(parts[k], why)) {
      err = range + why;
      return false;
    }
    // check_value lets through what a run can read, which is more than a range can count with:
    // here the words and numbers past max_range_digits are refused.
    if (!to_decimal(parts[k], d[k])) {
      err = range + in_quotes(parts[k]) + " is not a number a range can step through";
      return false;
    }
  }
  // A step of zero or below would never bring the value up to the bound.
  if (d[2].negative || d[2].digits.empty()) {
    err = range + "the step must be above 0";
    return false;
  }
  // Exactly, at the finest of the three: value < stop + step/2, that is
  // 2 value < 2 stop + step.
  const int shown = std::max(d[0].decimals, d[2].decimals);
  const int fine = std::max(shown, d[1].decimals);
  decimal value = scaled(d[0], fine), step = scaled(d[2], fine), stop = scaled(d[1], fine);
  // For 0:1:0.25, in hundredths, the bound is 100 + 100 + 25 = 225. Twice the value goes 0, 50,
  // 100, 150, 200, and 250 stops it: five values. The last may pass STOP by less than half a step:
  // 0:1:0.6 gives 0.0, 0.6 and 1.2, and as an albedo that 1.2 is then refused by parse_quantities.
  const decimal bound = add(add(stop, stop), step);
  for (;;) {
    if (!less(add(value, value), bound)) break;
    // Tested before adding, so exactly max_runs values are allowed, and a tiny step over a wide
    // range ends here instead of filling memory.
    if (values.size() == max_runs) {
      err = "range " + in_quotes(text) + " has more than " + std::to_string(max_runs) + " values";
      values.clear();
      return false;
    }
    values.push_back(text_of(value, shown));
    value = add(value, step);
  }
  if (values.empty()) {
    err = range + "the start is past the stop";
    return false;
  }
  return true;
}

bool parse_quantities(quantity q, std::string_view text, std::vector<std::string>& values,
                      std::string& err) {
  if (!parse_values(text, values, err)) return false;
  std::string why;
  for (const std::string& v : values)
    if (!check_quantity(q, v, why)) {
      // "0,39" meant as one albedo is read as the two values 0 and 39, and the 39 is refused; the
      // note on commas tells the user why.
      bool comma = text.find(',') != std::string_view::npos;
      err = in_quotes(text) + ": " + why +
            (comma ? " (commas separate the values; the decimal mark is a point)" : "");
      return false;
    }
  return true;
}

bool parse_run_file(std::string_view content, std::vector<sweep_run>& runs, std::string& err) {
  // Runs are added to those already in `runs`, so pairs and several files build one list, and the
  // limit below holds for all of them together. When a line is refused, those before it have
  // already been added; the caller must give up on false.
  std::size_t line_no = 0;
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    std::string_view line =
        content.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? content.size() : end + 1;
    ++line_no;
    // A '#' begins a comment even in the middle of a word, so a name from a file cannot hold one.
    // Lines left empty are skipped but were counted, which keeps the line numbers in messages
    // right.
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    for (std::size_t p = 0; p < line.size();) {
      while (p < line.size() && is_blank(line[p])) ++p;
      std::size_t q = p;
      while (q < line.size() && !is_blank(line[q])) ++q;
      if (q > p) fields.push_back(line.substr(p, q - p));
      p = q;
    }
    std::string why;
    sweep_run run;
    if (fields.size() < 2 || fields.size() > 3) {
      why = "expected ALBEDO DISTANCE [NAME], found " + std::to_string(fields.size()) + " fields";
      if (fields.size() == 1 && fields[0].find(',') != std::string_view::npos)
        why += " (blanks between the values; the decimal mark is a point)";
    } else {
      run.albedo = std::string(fields[0]);
      run.distance = std::string(fields[1]);
      if (fields.size() == 3) run.name = std::string(fields[2]);
      // The name is checked here, though check_runs checks it again, so that the message can give
      // its line. A missing name stays empty until check_runs fills it in.
      if (check_quantity(quantity::albedo, run.albedo, why) &&
          check_quantity(quantity::distance, run.distance, why) &&
          (run.name.empty() || check_name(run.name, why))) {
        why.clear();
      } else if (line.find(',') != std::string_view::npos) {
        why += " (blanks between the values; the decimal mark is a point)";
      }
    }
    if (!why.empty()) {
      err = "line " + std::to_string(line_no) + ": " + why;
      return false;
    }
    runs.push_back(std::move(run));
    if (runs.size() > max_runs) {
      err = "more than " + std::to_string(max_runs) + " runs";
      return false;
    }
  }
  return true;
}

bool body_runs(const catalogue& c, std::string_view list, bool orbit, std::vector<sweep_run>& runs,
               std::string& err) {
  // Points into c.bodies, and each run made below keeps the same pointer: the catalogue must
  // outlive the runs, and its bodies must not be moved or replaced meanwhile.
  std::vector<std::pair<const body*, std::size_t>> chosen;
  if (list.empty()) {
    for (const body& b : c.bodies) chosen.emplace_back(&b, 0);
  } else {
    for (std::size_t start = 0;;) {
      std::size_t comma = list.find(',', start);
      std::string_view name =
          trimmed(list.substr(start, comma == std::string_view::npos ? comma : comma - start));
      std::size_t albedo = 0;
      // The albedo comes back as an index from 0: "tierra:2" gives 1, and 1 + 1 makes the
      // "-albedo2" of its folder.
      const body* b = find_body(c, name, &albedo, err);
      if (!b) return false;
      chosen.emplace_back(b, albedo);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  for (const auto& [b, albedo] : chosen) {
    // A body's other albedo runs in a folder of its own: tierra-albedo2.
    std::string name = b->key + (albedo == 0 ? "" : "-albedo" + std::to_string(albedo + 1));
    const std::string& a = b->albedos[albedo].text;
    // A body listed twice gives two runs of the same name, which check_runs later refuses. The
    // flag is true for this run alone, not for those at perihelion and aphelion: the observed
    // temperatures are drawn only at the semi-major axis.
    runs.push_back({a, b->distance.text, name, b, true});
    if (orbit) {
      runs.push_back({a, b->perihelion.text, name + "-perihelio", b, false});
      runs.push_back({a, b->aphelion.text, name + "-afelio", b, false});
    }
  }
  return true;
}

// Made from the values as typed, so 0.3 and 0.30 are two folders. A very long value can make a
// name too long, and check_runs then advises naming the run.
std::string default_name(const sweep_run& run) { return "a" + run.albedo + "_d" + run.distance; }

bool check_name(std::string_view name, std::string& err) {
  std::string shown = "name " + in_quotes(name);
  // Must stay first: the test of the last character below needs a name that is not empty.
  if (name.empty()) {
    err = "a name is empty";
    return false;
  }
  if (name.size() > max_name_bytes) {
    err = shown + " is longer than a folder's name can be (" + std::to_string(max_name_bytes) +
          " bytes)";
    return false;
  }
  if (name.find_first_of("/\\") != std::string_view::npos) {
    err = shown + " holds a path separator";
    return false;
  }
  // Refuses ".." anywhere, even inside "a..b", so that joined to the sweep's folder a name cannot
  // lead out of it.
  if (name.find("..") != std::string_view::npos || name == ".") {
    err = shown + " holds '..' or is '.'";
    return false;
  }
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f ||
        std::string_view(":*?\"<>|").find(c) != std::string_view::npos) {
      err = shown + " holds a character a folder name cannot hold";
      return false;
    }
  if (!is_utf8(name)) {
    err = shown + " is not UTF-8 text, which a folder name must be on Windows and macOS";
    return false;
  }
  if (name.back() == '.' || name.back() == ' ') {
    err = shown + " ends in a dot or a blank, which a folder name cannot on Windows";
    return false;
  }
  if (reserved_on_windows(name)) {
    err = shown + " is a device's name on Windows, which no folder may have there";
    return false;
  }
  // Its own files, and the names they are written to before each is renamed
  // over its own.
  for (std::string_view own : {"runs.csv", "runs.md", "sweep.svg", ".quelmarin-sweep"})
    if (folded(name) == own || folded(name) == std::string(own) + ".tmp") {
      err = shown + " is one of the sweep's own files";
      return false;
    }
  return true;
}

bool check_runs(std::vector<sweep_run>& runs, std::string& err) {
  // Keyed by the folded name, with the index of the first run that took it, so that a clash can be
  // told with both names.
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].name.empty()) runs[i].name = default_name(runs[i]);
    // A name however its letters were typed or pasted is one folder, composed.
    runs[i].name = to_nfc(runs[i].name);
    if (!check_name(runs[i].name, err)) {
      if (runs[i].name.size() > max_name_bytes) err += "; name the run in a file of runs (-f)";
      return false;
    }
    // On a clash emplace keeps the earlier entry, and `at` points to it. "Tierra" after "tierra"
    // clashes, and so do the default names of 1e0 and 1E0.
    auto [at, fresh] = seen.emplace(folded(runs[i].name), i);
    if (fresh) continue;
    const std::string& other = runs[at->second].name;
    err = other == runs[i].name
              ? "two runs would share the folder " + in_quotes(other) +
                    "; give them names of their own"
              : "the runs " + in_quotes(other) + " and " + in_quotes(runs[i].name) +
                    " would share one folder on a disk that ignores case (Windows, macOS); give "
                    "them names of their own";
    return false;
  }
  return true;
}
