// Text and colour in the pictures.
#include "svg_text.h"

#include <algorithm>

#include "labels.h"

namespace svg {

// Rows are indexed by curve number, so they must stay in the order reflected, fast, slow. The dots
// are dashes 0.5 long with round caps: at width 4 the caps add 2 at each end, so each dot is about
// 4.5 long and repeats every 8 units.
const curve_style style[curve_count] = {
    {"#a65300", "", 3}, {"#c8102e", "14 7", 3}, {"#0b3a82", "0.5 7.5", 4}};
const char* const run_colours[8] = {"#0b3a82", "#c8102e", "#1a7431", "#7b2cbf",
                                    "#a65300", "#00737a", "#b0127a", "#6b6b00"};

// The first eight repeat run_colours. The array's size is fixed by group_count, so raising that
// without adding colours here would leave null pointers at the end.
const char* const group_colours[group_count] = {"#0b3a82", "#c8102e", "#1a7431", "#7b2cbf",
                                                "#a65300", "#00737a", "#b0127a", "#6b6b00",
                                                "#333333", "#0072b2", "#8c2d04", "#595959"};

// In an overlay the ninth run (index 8) takes the first colour again; the curve's number, which is
// not range-checked, counts only for a single run.
const char* colour_of(const curve_ref& r) {
  return r.overlay ? run_colours[r.run % run_colour_count] : style[r.curve].colour;
}

// The colour goes into the attribute unescaped. Round caps lengthen each dash by the line's width:
// "14 7" at width 3 shows as 17 drawn and 4 blank.
std::string stroke_text(const char* colour, int curve) {
  const curve_style& c = style[curve];
  std::string s =
      std::string("stroke=\"") + colour + "\" stroke-width=\"" + fixed_text(c.width, 1) + "\"";
  if (*c.dashes)
    s += std::string(" stroke-dasharray=\"") + c.dashes + "\" stroke-linecap=\"round\"";
  return s;
}

std::string stroke_of(const curve_ref& r) { return stroke_text(colour_of(r), r.curve); }

std::string num(double v) { return fixed_text(v, 1); }

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 character at s[i], 0 if none is.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  // Past the end this reads 0, which is no continuation byte, so a character cut short at the end
  // gives length 0 without an access out of bounds.
  auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  auto cont = [](unsigned c) { return (c & 0xC0) == 0x80; };
  unsigned c = at(i), n1 = at(i + 1);
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms of ASCII, so two-byte characters begin at C2.
  if (c >= 0xC2 && c <= 0xDF) return cont(n1) ? 2 : 0;
  // The second byte's range keeps out overlong forms and the surrogates.
  unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  // After F4 the second byte stops at 8F, since U+10FFFF is the last code point.
  unsigned hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (c >= 0xE0 && c <= 0xEF) return n1 >= lo && n1 <= hi && cont(at(i + 2)) ? 3 : 0;
  if (c >= 0xF0 && c <= 0xF4)
    return n1 >= lo && n1 <= hi && cont(at(i + 2)) && cont(at(i + 3)) ? 4 : 0;
  return 0;
}

// Characters XML 1.0 forbids, or that no text should hold: the controls
// (but tab and line ends), C1 controls, and U+FFFE, U+FFFF.
bool unwanted(std::string_view ch) {
  // Needs one whole well-formed character, never an empty view: escape_into calls utf8_length
  // first and comes here only when it is not 0.
  auto c = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 1) return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
  auto n = static_cast<unsigned char>(ch[1]);
  if (ch.size() == 2) return c == 0xC2 && n < 0xA0;
  return ch.size() == 3 && c == 0xEF && n == 0xBF && static_cast<unsigned char>(ch[2]) >= 0xBE;
}

}  // namespace

void escape_into(std::string& out, std::string_view s) {
  // Whatever a file's name holds (a Latin-1 byte, a control character),
  // the picture stays well-formed UTF-8 XML: such a byte is U+FFFD, never a
  // character reference, which XML 1.0 forbids for controls too.
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_length(s, i);
    if (n == 0 || unwanted(s.substr(i, n))) {
      out += replacement;
      // A malformed byte is skipped alone, so reading resumes at the next one: the bytes E9 61
      // give U+FFFD and then "a".
      i += n == 0 ? 1 : n;
      continue;
    }
    // The first byte is enough to choose, as no byte of a multi-byte character equals an ASCII
    // one. The apostrophe is left as it is, so attribute values must stand in double quotes.
    switch (s[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.append(s.substr(i, n));
    }
    i += n;
  }
}

// Narrow letters, punctuation and the superscripts 0.4 em, the widest
// 0.9, capitals 0.75, any other character 0.64.
double text_width(std::string_view s, double font) {
  constexpr std::string_view narrow = " .,:;'!|()[]/-iljftrIJ";
  constexpr std::string_view wide = "mwMW=+<>%@";
  double em = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xc0) == 0x80) continue;  // the rest of a character
    // The superscripts: ¹ ² ³ (U+00B9, U+00B2, U+00B3) and U+2070 to U+207F.
    auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    bool superscript = (c == 0xc2 && (next == 0xb2 || next == 0xb3 || next == 0xb9)) ||
                       (c == 0xe2 && next == 0x81);
    if (superscript || (c < 0x80 && narrow.find(static_cast<char>(c)) != std::string_view::npos))
      em += 0.4;
    else if (c < 0x80 && wide.find(static_cast<char>(c)) != std::string_view::npos)
      em += 0.9;
    else if (c >= 'A' && c <= 'Z')
      em += 0.75;
    else
      em += 0.64;
  }
  return em * font;
}

// The sign is written apart from the digits, so -12 gives "10⁻¹²". Each superscript takes several
// bytes, hence a table of strings.
std::string power_of_ten(int n) {
  static const char* const sup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = "10";
  if (n < 0) out += "⁻";
  for (char c : digits) out += sup[c - '0'];
  return out;
}

// Only the text is escaped; attrs is copied as it stands and must already be valid XML.
void svg_writer::text(double x, double y, std::string_view s, std::string_view attrs) {
  out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"";
  if (!attrs.empty()) {
    out += ' ';
    out += attrs;
  }
  out += '>';
  escape_into(out, s);
  out += "</text>\n";
}

void svg_writer::line(double x1, double y1, double x2, double y2, std::string_view attrs) {
  out += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
         num(y2) + "\" " + std::string(attrs) + "/>\n";
}

// Leaves the svg element open: the caller draws after this and writes the closing tag itself. The
// viewBox equals the size in pixels, so coordinates are pixels, and the two ids must match those
// in aria-labelledby.
void begin_picture(svg_writer& w, int height, const std::string& title,
                   std::string_view description) {
  w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  w.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(image_width) +
        "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
        std::to_string(image_width) + " " + std::to_string(height) +
        "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" role=\"img\" "
        "aria-labelledby=\"titulo descripcion\">\n");
  w.raw("<title id=\"titulo\">");
  escape_into(w.out, title);
  w.raw("</title>\n<desc id=\"descripcion\">");
  escape_into(w.out, description);
  w.raw("</desc>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
}

void draw_title(svg_writer& w, const std::string& title) {
  const double room = image_width - 40;
  auto width = [](const std::string& t, double font) { return text_width(t, font); };
  auto line = [&](double y, const std::string& t, double font) {
    w.text(image_width / 2.0, y, t,
           "font-size=\"" + num(font) +
               "\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#222\"");
  };
  auto fitting = [&](const std::string& t) {
    // Width grows in proportion to the font, so this is the size that just fills the room, held
    // between 24 and 28. A title 1000 wide at 28 is set at 28 * 920 / 1000 = 25.76.
    return std::clamp(title_size * room / width(t, title_size), text_size, title_size);
  };
  std::size_t split = title.find(": ");
  if (width(title, text_size) <= room || split == std::string::npos) {
    line(1.4 * title_size, title, fitting(title));
    return;
  }
  // The colon stays on the first line and the blank after it is dropped: "a: b" becomes "a:" and
  // "b".
  std::string first = title.substr(0, split + 1), second = title.substr(split + 2);
  if (width(second, text_size) > room) {
    // Measured with the "…" included, so the line still fits once it is added.
    while (!second.empty() && width(second + "…", text_size) > room) {
      // A character, with the bytes of UTF-8 that continue it.
      while (!second.empty() && (static_cast<unsigned char>(second.back()) & 0xC0) == 0x80)
        second.pop_back();
      if (!second.empty()) second.pop_back();
    }
    second += "…";
  }
  // Both lines take the smaller of the two sizes, so they read as one title.
  double font = std::min(fitting(first), fitting(second));
  line(1.05 * font, first, font);
  line(2.15 * font, second, font);
}

}  // namespace svg
