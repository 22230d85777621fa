// Reading the companion's pictures as another program reads them: their
// elements with the presentation they inherit, the plot area, the flux's
// range, the marks' labels as boxes of letters, the contrast of colours.
#include "svg_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "summary.h"

// "10⁻⁸" and the like, as an axis label reads.
std::string power_text(int n) {
  static const char* const sup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string out = n < 0 ? "10⁻" : "10";
  for (char c : std::to_string(n < 0 ? -n : n)) out += sup[c - '0'];
  return out;
}

namespace {

// name="value" pairs, read by hand: a regular expression of the standard
// library recurses once a character, too deep for a long list of points on
// a small stack (Windows gives a program 1 MiB).
std::map<std::string, std::string> attributes_of(const std::string& tag) {
  std::map<std::string, std::string> a;
  for (std::size_t eq = tag.find("=\""); eq != std::string::npos; eq = tag.find("=\"", eq)) {
    std::size_t name = tag.find_last_of(" \n", eq) + 1, end = tag.find('"', eq + 2);
    if (end == std::string::npos) break;
    a[tag.substr(name, eq - name)] = tag.substr(eq + 2, end - eq - 2);
    eq = end;
  }
  return a;
}

}  // namespace

// Every element in document order. The picture writes its attributes
// plainly: a style attribute or sheet would escape this reading, and is
// refused.
std::vector<element> elements_of(const std::string& svg) {
  EXPECT_EQ(svg.find(" style="), std::string::npos) << "CSS that this reading would miss";
  EXPECT_EQ(svg.find("<style"), std::string::npos) << "CSS that this reading would miss";
  std::vector<element> all;
  struct open {
    std::map<std::string, std::string> style;
    std::string group;
  };
  std::vector<open> stack{{}};
  for (std::size_t p = svg.find('<'); p != std::string::npos; p = svg.find('<', p + 1)) {
    std::size_t close = svg.find('>', p);
    std::string tag = svg.substr(p + 1, close - p - 1);
    if (tag.starts_with('?') || tag.starts_with('!')) continue;
    if (tag.starts_with('/')) {
      stack.pop_back();
      continue;
    }
    element e;
    e.name = tag.substr(0, tag.find_first_of(" /"));
    e.own = attributes_of(tag);
    e.style = stack.back().style;
    for (const auto& [k, v] : e.own)
      if (k != "id" && k != "x" && k != "y" && k != "transform" && k != "class") e.style[k] = v;
    e.group = stack.back().group;
    if (e.name == "text") e.text = svg.substr(close + 1, svg.find('<', close) - close - 1);
    if (!tag.ends_with('/')) {
      std::string id = e.own.contains("id") ? e.own["id"] : e.group;
      stack.push_back({e.style, id});
    }
    all.push_back(std::move(e));
  }
  EXPECT_EQ(stack.size(), 1u) << "unbalanced tags";
  return all;
}

double number(const std::map<std::string, std::string>& a, const char* name) {
  auto it = a.find(name);
  return it == a.end() ? std::nan("") : std::stod(it->second);
}

// The plot area: the rectangle the curves are clipped to.
rectangle plot_area(const std::vector<element>& svg) {
  for (const element& e : svg)
    if (e.name == "rect" && e.group == "area") {
      double x = number(e.own, "x"), y = number(e.own, "y");
      return {x, y, x + number(e.own, "width"), y + number(e.own, "height")};
    }
  ADD_FAILURE() << "no plot area";
  return {};
}

// The decades of flux at the plot area's top and bottom edges, from where
// the labelled ticks of the left axis stand.
std::pair<double, double> flux_range(const std::string& svg) {
  std::vector<element> all = elements_of(svg);
  rectangle area = plot_area(all);
  std::vector<double> ticks;
  std::vector<int> powers;
  for (const element& e : all) {
    if (e.name == "line" && number(e.own, "x1") == area.x0 && number(e.own, "x2") == area.x0 + 6)
      ticks.push_back(number(e.own, "y1"));
    if (e.name == "text" && e.own.contains("text-anchor") && e.own.at("text-anchor") == "end")
      for (int d = -120; d <= 120; ++d)
        if (e.text == power_text(d)) powers.push_back(d);
  }
  if (ticks.size() < 2 || ticks.size() != powers.size()) {
    ADD_FAILURE() << ticks.size() << " labelled ticks, " << powers.size() << " labels";
    return {};
  }
  // Labels upwards, ticks downwards.
  std::sort(ticks.begin(), ticks.end());
  std::sort(powers.rbegin(), powers.rend());
  double per_decade = (ticks.back() - ticks.front()) / (powers.front() - powers.back());
  return {powers[0] + (ticks[0] - area.y0) / per_decade,
          powers[0] - (area.y1 - ticks[0]) / per_decade};
}

overlay::overlay(std::vector<spectrum_table> t) : tables(std::move(t)) {
  for (const spectrum_table& table : tables) summaries.push_back(summarize(table));
  for (std::size_t i = 0; i < tables.size(); ++i)
    runs.push_back({&tables[i], &summaries[i], "run" + std::to_string(i + 1) + ".dat"});
}

std::string overlay::svg() const { return render_svg(runs, ""); }

spectrum_table cut_table(spectrum_table t, std::size_t rows) {
  t.rows.resize(rows);
  t.end = table_end::short_of_grid;
  return t;
}

// The relative luminance of an sRGB colour written #rgb or #rrggbb, as the
// Web Content Accessibility Guidelines define it.
double luminance(std::string colour) {
  if (colour.size() == 4)
    colour = {'#', colour[1], colour[1], colour[2], colour[2], colour[3], colour[3]};
  bool hex = colour.size() == 7 && colour[0] == '#' &&
             colour.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  EXPECT_TRUE(hex) << colour;
  if (!hex) return 0;
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    double c = std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    rgb[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

double contrast(const std::string& a, const std::string& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How wide DejaVu Sans, the picture's first font, sets the characters of the
// marks' labels, in em.
double label_width(const std::string& label) {
  static const std::map<std::string, double> advance = {
      {" ", 0.318}, {"+", 0.838}, {"-", 0.361}, {".", 0.318}, {"c", 0.55},  {"e", 0.615},
      {"i", 0.278}, {"m", 0.974}, {"n", 0.634}, {"o", 0.612}, {"p", 0.635}, {"r", 0.411},
      {"u", 0.634}, {"µ", 0.636}, {"a", 0.613}, {"b", 0.635}, {"d", 0.635}, {"f", 0.352},
      {"l", 0.278}, {"s", 0.521}, {"t", 0.392}, {"W", 0.989}, {"(", 0.390}, {")", 0.390},
      {"0", 0.636}, {"1", 0.636}, {"2", 0.636}, {"3", 0.636}, {"4", 0.636}, {"5", 0.636},
      {"6", 0.636}, {"7", 0.636}, {"8", 0.636}, {"9", 0.636}};
  double em = 0;
  for (std::size_t i = 0; i < label.size();) {
    std::size_t n = 1;
    while (i + n < label.size() && (static_cast<unsigned char>(label[i + n]) & 0xc0) == 0x80) ++n;
    auto it = advance.find(label.substr(i, n));
    if (it == advance.end())
      ADD_FAILURE() << "no width for '" << label.substr(i, n) << "' in " << label;
    else
      em += it->second;
    i += n;
  }
  return em;
}

// The labels of the peak and crossing marks, as boxes of their letters
// (ascenders 0.76 em above the baseline, descenders 0.24 below), the mark
// points and the leader lines.
void marks_of(const std::string& svg, std::vector<text_box>& labels,
              std::vector<std::pair<double, double>>& points, std::vector<leader>& leaders) {
  std::size_t found = 0;
  for (const element& e : elements_of(svg)) {
    if (e.name == "g" && e.own.contains("id") && e.own.at("id") == "marcas") ++found;
    if (e.group != "marcas") continue;
    if (e.name == "text") {
      double em = number(e.style, "font-size"), w = label_width(e.text) * em;
      double x = number(e.own, "x"), y = number(e.own, "y");
      std::string anchor = e.style.contains("text-anchor") ? e.style.at("text-anchor") : "start";
      double x0 = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
      labels.push_back({x0, y - 0.76 * em, x0 + w, y + 0.24 * em, e.text});
    } else if (e.name == "circle") {
      points.push_back({number(e.own, "cx"), number(e.own, "cy")});
    } else if (e.name == "rect") {
      points.push_back({number(e.own, "x") + number(e.own, "width") / 2,
                        number(e.own, "y") + number(e.own, "height") / 2});
    } else if (e.name == "line" && e.own.contains("class") && e.own.at("class") == "guia") {
      leaders.push_back(
          {number(e.own, "x1"), number(e.own, "y1"), number(e.own, "x2"), number(e.own, "y2")});
    }
  }
  ASSERT_EQ(found, 1u);
}

// The legend's frame.
text_box legend_of(const std::string& svg) {
  for (const element& e : elements_of(svg))
    if (e.name == "rect" && e.group == "leyenda") {
      double x = number(e.own, "x"), y = number(e.own, "y");
      return {x, y, x + number(e.own, "width"), y + number(e.own, "height"), "leyenda"};
    }
  ADD_FAILURE() << "no legend";
  return {};
}

bool overlap(const text_box& a, double x0, double y0, double x1, double y1) {
  return a.x0 < x1 && x0 < a.x1 && a.y0 < y1 && y0 < a.y1;
}

double gap(const text_box& b, double x, double y) {
  return std::hypot(std::max({b.x0 - x, 0.0, x - b.x1}), std::max({b.y0 - y, 0.0, y - b.y1}));
}

// Marks inside the plot area; labels inside it, apart, off the legend and
// the marks, each nearest its own mark or tied to it by a leader.
void expect_readable_marks(const std::string& svg, std::size_t expected_marks) {
  std::vector<text_box> labels;
  std::vector<std::pair<double, double>> points;
  std::vector<leader> leaders;
  ASSERT_NO_FATAL_FAILURE(marks_of(svg, labels, points, leaders));
  EXPECT_EQ(points.size(), expected_marks);
  ASSERT_EQ(labels.size(), points.size());
  text_box legend = legend_of(svg);
  rectangle area = plot_area(elements_of(svg));
  for (auto [x, y] : points) {
    EXPECT_TRUE(x >= area.x0 && x <= area.x1 && y >= area.y0 && y < area.y1) << x << "," << y;
    EXPECT_FALSE(overlap(legend, x - 6, y - 6, x + 6, y + 6)) << "mark under the legend";
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const text_box& a = labels[i];
    EXPECT_TRUE(a.x0 >= area.x0 && a.x1 <= area.x1 && a.y0 >= area.y0 && a.y1 <= area.y1)
        << a.label;
    EXPECT_FALSE(overlap(legend, a.x0, a.y0, a.x1, a.y1)) << a.label << " under the legend";
    for (std::size_t j = 0; j < labels.size(); ++j) {
      if (j == i) continue;
      if (j > i) {
        const text_box& b = labels[j];
        EXPECT_FALSE(overlap(a, b.x0, b.y0, b.x1, b.y1)) << a.label << " over " << b.label;
      }
      auto [x, y] = points[j];
      EXPECT_FALSE(overlap(a, x - 5, y - 5, x + 5, y + 5)) << a.label << " over a mark";
    }
    double own = gap(a, points[i].first, points[i].second);
    bool nearest = true;
    for (std::size_t j = 0; j < points.size(); ++j)
      if (j != i && gap(a, points[j].first, points[j].second) <= own) nearest = false;
    bool tied = std::any_of(leaders.begin(), leaders.end(), [&](const leader& l) {
      return l.x1 == points[i].first && l.y1 == points[i].second && gap(a, l.x2, l.y2) < 0.2;
    });
    EXPECT_TRUE((nearest && own <= 12) || tied) << a.label << " away from its mark";
  }
}

double dejavu_width(const std::string& text, double size, bool bold) {
  // Advance widths in units of 2048 an em, from space (32) to tilde (126).
  static const int ascii[] = {
      651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,
      651,  690,  1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,
      1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,
      604,  1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025,
      1403, 1251, 1403, 799,  690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260,
      721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253, 1300, 1300, 842,  1067,
      803,  1298, 1212, 1675, 1212, 1212, 1075, 1300, 690,  1300, 1716};
  // Two-byte letters of Spanish, as their ASCII bases.
  static const std::map<std::string, char> base = {
      {"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'}, {"ñ", 'n'}, {"ü", 'u'},
      {"Á", 'A'}, {"É", 'E'}, {"Í", 'I'}, {"Ó", 'O'}, {"Ú", 'U'}, {"Ñ", 'N'}, {"µ", 'u'}};
  double units = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    auto c = static_cast<unsigned char>(text[i]);
    auto b = base.find(text.substr(i, n));
    if (n == 1 && c >= 32 && c <= 126)
      units += ascii[c - 32];
    else if (b != base.end())
      units += ascii[b->second - 32];
    else if (text.compare(i, n, "⁻") == 0 ||
             (n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x81) ||
             (n == 2 && c == 0xC2))  // superscripts: ¹ ² ³, ⁰ ⁴ to ⁹, ⁻
      units += 821;
    else
      units += 0.7 * 2048;
    i += n;
  }
  return units / 2048 * size * (bold ? 1.14 : 1.0);
}
