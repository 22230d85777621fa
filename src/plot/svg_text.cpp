// Text and colour in the pictures.
#include "svg_text.h"

#include "labels.h"

namespace svg {

const curve_style style[curve_count] = {
    {"#a65300", "", 3}, {"#c8102e", "14 7", 3}, {"#0b3a82", "0.5 7.5", 4}};
const char* const run_colours[8] = {"#0b3a82", "#c8102e", "#1a7431", "#7b2cbf",
                                    "#a65300", "#00737a", "#b0127a", "#6b6b00"};

const char* colour_of(const curve_ref& r) {
  return r.overlay ? run_colours[r.run % run_colour_count] : style[r.curve].colour;
}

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

void escape_into(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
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

std::string power_of_ten(int n) {
  static const char* const sup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = "10";
  if (n < 0) out += "⁻";
  for (char c : digits) out += sup[c - '0'];
  return out;
}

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

}  // namespace svg
