// The summary of a table, beside the picture's legend: which curves are
// missing, and why, said plainly in both; a table cut short, said in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "csv.h"
#include "plot_tables.h"
#include "summary.h"
#include "svg.h"

namespace {

// Every coordinate and length in the picture is a finite number.
void expect_finite_coordinates(const std::string& svg) {
  std::size_t n = 0;
  for (const char* name :
       {"x", "y", "cx", "cy", "r", "x1", "y1", "x2", "y2", "width", "height", "points"}) {
    std::string key = std::string(" ") + name + "=\"";
    for (std::size_t p = svg.find(key); p != std::string::npos; p = svg.find(key, p + 1)) {
      std::size_t start = p + key.size(), end = svg.find('"', start);
      std::string value = svg.substr(start, end - start);
      if (value.ends_with('%')) continue;
      for (char& c : value)
        if (c == ',') c = ' ';
      std::istringstream nums(value);
      double v;
      while (nums >> v) {
        ++n;
        ASSERT_TRUE(std::isfinite(v)) << key << value;
      }
      ASSERT_TRUE(nums.eof()) << key << value;
    }
  }
  EXPECT_GT(n, 100u);
}

struct edge_case {
  const char* name;
  double albedo, distance;
  bool reflected_drawn, emitted_drawn;
  std::string missing_note;  // why the missing curves are missing
};

void PrintTo(const edge_case& c, std::ostream* os) {
  *os << "albedo " << shortest(c.albedo) << ", distance " << shortest(c.distance);
}

class EdgeRuns : public ::testing::TestWithParam<edge_case> {};

TEST_P(EdgeRuns, SayPlainlyWhichCurvesAreMissing) {
  const edge_case& c = GetParam();
  spectrum_table t = model_table(c.albedo, c.distance);
  spectrum_summary s = summarize(t);
  EXPECT_EQ(s.curves[curve_reflected].drawn > 0, c.reflected_drawn);
  EXPECT_EQ(s.curves[curve_fast].drawn > 0, c.emitted_drawn);
  EXPECT_EQ(s.curves[curve_slow].drawn > 0, c.emitted_drawn);
  std::string text = format_summary(t, s);
  std::string svg = render_svg(t, s, text);
  std::size_t missing = (c.reflected_drawn ? 0 : 1) + (c.emitted_drawn ? 0 : 2);
  EXPECT_EQ(occurrences(text, "sin curva: " + c.missing_note), missing) << text;
  EXPECT_EQ(occurrences(svg, ">" + c.missing_note + "<"), missing);
  // Only finite coordinates, and no line for a missing curve.
  expect_finite_coordinates(svg);
  EXPECT_EQ(occurrences(svg, "<polyline"), 3 - missing);
  EXPECT_EQ(svg.find("Sin datos representables") != std::string::npos, missing == 3);
}

INSTANTIATE_TEST_SUITE_P(
    PlotSummary, EdgeRuns,
    ::testing::Values(
        edge_case{"albedo_one", 1.0, 1.5, true, false,
                  "todos sus valores en el piso (1e-99 o menos)"},
        edge_case{"albedo_above_one", 1.5, 1.5, true, false, "todos sus valores son NaN"},
        edge_case{"distance_zero", 0.3, 0.0, false, false, "todos sus valores son infinitos"},
        edge_case{"albedo_zero", 0.0, 1.5, false, true,
                  "todos sus valores en el piso (1e-99 o menos)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A table drawn though cut short (--partial) says so first in the summary,
// and in the picture's own text, not only in its description.
TEST(PlotSummary, ATableCutShortSaysSoInBoth) {
  struct {
    table_end end;
    std::size_t rows;
    std::string summary_line, picture_line;
  } cases[] = {
      {table_end::whole, 1000, "albedo 0.3, distancia 1.5 UA", ""},
      {table_end::inside_row, 499,
       "aviso: tabla incompleta, dibujada con --partial: el archivo termina dentro de la fila "
       "500; la última fila entera es la 499, λ = 977.2 µm",
       "última fila entera: 499, λ = 977.2 µm"},
      {table_end::no_line_end, 999,
       "aviso: tabla incompleta, dibujada con --partial: a la fila 1000 le falta el fin de "
       "línea; la última fila entera es la 999, λ = 97.72 m",
       "última fila entera: 999, λ = 97.72 m"},
      {table_end::short_of_grid, 699,
       "aviso: tabla incompleta, dibujada con --partial: la tabla termina en la fila 699, λ = "
       "97.72 mm, y no en el final de la malla (λ = 100.0 m)",
       "última fila entera: 699, λ = 97.72 mm"},
      {table_end::short_of_grid, 0,
       "aviso: tabla incompleta, dibujada con --partial: la tabla no tiene filas",
       "ninguna fila entera"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary_line);
    spectrum_table t = model_table(0.3, 1.5);
    t.rows.resize(c.rows);
    t.end = c.end;
    spectrum_summary s = summarize(t);
    std::string text = format_summary(t, s);
    std::string svg = render_svg(t, s, text);
    // The run's line first, as for a whole table, then the warning.
    const std::string run =
        c.rows > 0 ? "albedo 0.3, distancia 1.5 UA\n"
                   : "albedo y distancia no recuperables: la reflejada no tiene valores (la "
                     "tabla no tiene filas)\n";
    bool cut = c.end != table_end::whole;
    std::string first = cut ? run + c.summary_line + "\n" : c.summary_line + "\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    EXPECT_EQ(occurrences(text, "aviso: tabla incompleta"), cut ? 1u : 0u);
    EXPECT_EQ(occurrences(svg, ">Tabla incompleta (--partial)</text>"), cut ? 1u : 0u);
    if (cut) {
      EXPECT_EQ(occurrences(svg, ">" + c.picture_line + "</text>"), 1u);
    }
    // The description holds the summary, the notice with it.
    EXPECT_EQ(occurrences(svg, "id=\"descripcion\">" + first), 1u);
  }
}

// Several runs: each block is the run's own summary with its file named
// under the line that names the run, then a table of the runs whose
// columns line up character by character (the headings hold á and µ).
TEST(PlotSummary, SeveralRunsABlockEachThenTheirComparison) {
  spectrum_table a = model_table(0.3, 1.5), b = model_table(0.3, 0);
  spectrum_summary sa = summarize(a), sb = summarize(b);
  std::vector<named_run> runs = {{&a, &sa, "venus.dat"}, {&b, &sb, "a ñu/cero.dat"}};
  std::string text = format_summaries(runs);
  std::string one = format_summary(a, sa), other = format_summary(b, sb);
  std::string block_a =
      one.substr(0, one.find('\n') + 1) + "archivo: venus.dat\n" + one.substr(one.find('\n') + 1);
  std::string block_b = other.substr(0, other.find('\n') + 1) + "archivo: a ñu/cero.dat\n" +
                        other.substr(other.find('\n') + 1);
  ASSERT_EQ(text.substr(0, block_a.size() + 1 + block_b.size() + 1),
            block_a + "\n" + block_b + "\n");
  EXPECT_TRUE(block_a.starts_with("albedo 0.3, distancia 1.5 UA\n"));
  std::string table = text.substr(block_a.size() + block_b.size() + 2);
  EXPECT_EQ(table,
            "comparación de 2 corridas (Wien: el máximo continuo, b/T; —: no calculable, el "
            "bloque de la corrida dice por qué):\n"
            "  archivo        albedo  distancia (UA)  T rápido (K)  T lento (K)  Wien rápido  "
            "Wien lento  cruce rápido  cruce lento\n"
            "  venus.dat      0.3     1.5             208.2         247.6        13.92 µm     "
            "11.70 µm    5.684 µm      4.686 µm\n"
            "  a ñu/cero.dat  —       —               +Infinity     +Infinity    —            "
            "—           —             —\n");
  // One run: its summary alone, as it always was.
  EXPECT_EQ(format_summaries({runs[0]}), one);
}

// The comparison as CSV: a file name a spreadsheet would run as a formula
// is kept text, one holding the separator or a quote is quoted, and a
// value that does not apply is an empty field.
TEST(PlotCsv, ComparisonKeepsFileNamesTextAndLeavesGapsEmpty) {
  spectrum_table a = model_table(0.3, 1.5), b = model_table(0.3, 0);
  spectrum_summary sa = summarize(a), sb = summarize(b);
  struct {
    std::string file, comma_field, semicolon_field;
  } names[] = {
      {"venus.dat", "venus.dat", "venus.dat"},
      {"=HYPERLINK(\"x\").dat", "\"'=HYPERLINK(\"\"x\"\").dat\"", "\"'=HYPERLINK(\"\"x\"\").dat\""},
      {"+1.dat", "'+1.dat", "'+1.dat"},
      {"@a.dat", "'@a.dat", "'@a.dat"},
      {"-1.dat", "'-1.dat", "'-1.dat"},
      {"\tx.dat", "'\tx.dat", "'\tx.dat"},
      {"\rx.dat", "\"'\rx.dat\"", "\"'\rx.dat\""},
      {"a,b.dat", "\"a,b.dat\"", "a,b.dat"},
      {"a;b.dat", "a;b.dat", "\"a;b.dat\""},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.file);
    std::vector<named_run> runs = {{&a, &sa, n.file}, {&b, &sb, "cero.dat"}};
    for (bool comma : {false, true}) {
      std::string csv = format_comparison_csv(runs, comma);
      std::string sep = comma ? ";" : ",";
      std::size_t line2 = csv.find("\r\n") + 2;
      EXPECT_EQ(csv.substr(line2, csv.find(sep + "3E-01", line2) - line2),
                comma ? n.semicolon_field : n.comma_field);
      // Distance 0: no albedo, distance, Wien peak or crossing, only the
      // infinite temperatures.
      std::string last = csv.substr(csv.rfind("cero.dat"));
      std::string want = "cero.dat,,,Infinity,Infinity,,,,\r\n";
      if (comma) std::replace(want.begin(), want.end(), ',', ';');
      EXPECT_EQ(last, want);
    }
  }
}

// Every text cell of a sweep's table, whoever typed it (a name, an albedo
// or a distance as given, a state, a folder): a formula is kept text, a
// number stays a number in the file's decimal mark, and the guard is
// quoted with the cell when the cell needs quotes. "+1+1" is a distance a
// run reads as 10 and a spreadsheet as 2.
TEST(PlotCsv, SweepCellsAFormulaWouldTakeAreKeptText) {
  struct {
    std::string typed, comma, semicolon_text, semicolon_value;
  } cells[] = {
      {"=1+1", "'=1+1", "'=1+1", "'=1+1"},
      {"+1+1", "'+1+1", "'+1+1", "'+1+1"},
      {"-1+1", "'-1+1", "'-1+1", "'-1+1"},
      {"-2", "-2", "-2", "-2"},
      {"-1.5", "-1.5", "'-1.5", "-1,5"},
      {"+1.5E+00", "+1.5E+00", "'+1.5E+00", "+1,5E+00"},
      {"-0d0", "'-0d0", "'-0d0", "'-0d0"},
      {"-", "'-", "'-", "'-"},
      {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1", "'\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\"", "\"'\r=1\"", "\"'\r=1\""},
      {"=1,2", "\"'=1,2\"", "'=1,2", "'=1,2"},
      {"=\"a\";1", "\"'=\"\"a\"\";1\"", "\"'=\"\"a\"\";1\"", "\"'=\"\"a\"\";1\""},
      {"1+1", "1+1", "1+1", "1+1"},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.typed);
    std::vector<listed_run> runs = {{c.typed, c.typed, c.typed, c.typed, c.typed, nullptr}};
    for (bool comma : {false, true}) {
      std::string csv = format_runs_csv(runs, comma);
      std::string sep = comma ? ";" : ",";
      const std::string& text = comma ? c.semicolon_text : c.comma;
      const std::string& value = comma ? c.semicolon_value : c.comma;
      std::string want = text;
      for (const std::string* cell : {&value, &value}) want.append(sep).append(*cell);
      for (int k = 0; k < 6; ++k) want += sep;
      for (const std::string* cell : {&text, &text}) want.append(sep).append(*cell);
      want += "\r\n";
      EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), want) << (comma ? "decimal comma" : "point");
    }
  }
}

// A sweep's Markdown table keeps every cell's text text: no tag reaches a
// page that renders it, and nothing in a name or a catalogue's kind makes
// a column, emphasis, code or a link. The headings and the program's own
// cells are as they were.
TEST(PlotSummary, SweepMarkdownCellsAreText) {
  struct {
    std::string text, cell;
  } cells[] = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a|b*c_d`e[f](g)", "a\\|b\\*c\\_d\\`e\\[f](g)"},
      {"AT&T &lt;", "AT&amp;T &amp;lt;"},
      {"a\\*b*", "a\\\\\\*b\\*"},
      {"dos\nlíneas\r", "dos líneas "},
      {"superficie media", "superficie media"},
  };
  const std::vector<std::string> headings = {"T observada (K)", "tipo de T observada"};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.text);
    listed_run r = {c.text, "0.3", "+1+1", "no corrida", "out/" + c.text, nullptr};
    r.extra = {"-12.5", c.text};
    std::string md = format_runs_md({r}, headings);
    std::string head =
        "| nombre | albedo | distancia (UA) | T rápido (K) | T lento (K) | Wien rápido | Wien "
        "lento | cruce rápido | cruce lento | T observada (K) | tipo de T observada | estado | "
        "carpeta |\n"
        "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---|---|---|\n";
    EXPECT_EQ(md, head + "| " + c.cell + " | 0.3 | +1+1 | — | — | — | — | — | — | -12.5 | " +
                      c.cell + " | no corrida | out/" + c.cell + " |\n");
  }
}

}  // namespace
