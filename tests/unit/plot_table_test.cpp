// The plot companion's reading of a data file: one field, the records in
// pieces of any size, the first bad record of a file named by its line, and
// how a table cut short ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plot_tables.h"
#include "table.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The error means something only when ok is false. The table is handed over in both cases, so
// after a failure it holds whatever the reader had stored by then.
struct read_result {
  bool ok;
  table_error err;
  spectrum_table table;
};

// Feeds text in pieces of `piece` bytes (0: whole).
read_result read_text(const std::string& text, std::size_t piece = 0) {
  // A new reader for each call: partial records carry over from piece to piece but never from one
  // test text to the next.
  table_reader r;
  read_result out{true, {}, {}};
  // A step of 0 would never advance the loop, so 0 becomes the whole length. Empty text still
  // gives 0, but then the loop body does not run and finish_table alone judges the file.
  std::size_t step = piece == 0 ? text.size() : piece;
  // Stops at the first refused piece, so the error kept is the first one. substr shortens the last
  // piece by itself: 10 bytes in pieces of 7 go in as 7 and 3.
  for (std::size_t i = 0; i < text.size() && out.ok; i += step)
    out.ok = feed_table(r, std::string_view(text).substr(i, step), out.err);
  // Faults that only the end of input reveals, such as a heading with nothing after it, come from
  // this call. It is skipped after a refusal so that it cannot replace the earlier error.
  if (out.ok) out.ok = finish_table(r, out.err);
  out.table = std::move(r.table);
  return out;
}

// ---- Fields ----------------------------------------------------------------

struct field_case {
  // Becomes the last part of the test's name, so it must be unique in the suite and made of
  // letters, digits and underscores.
  const char* name;
  const char* text;
  // Compared for equality, not nearness: the parser must round to the same double as the compiler
  // does for the literal.
  double value;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const field_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FieldReads : public ::testing::TestWithParam<field_case> {};

TEST_P(FieldReads, AsTheNumberItWrites) {
  double v = 0;
  ASSERT_TRUE(parse_field(GetParam().text, v)) << GetParam().text;
  EXPECT_EQ(v, GetParam().value) << GetParam().text;
  // -0.0 == 0.0 holds, so the equality above would let a lost minus sign pass; the negative_zero
  // case depends on this line.
  EXPECT_EQ(std::signbit(v), std::signbit(GetParam().value));
}

// The cases fix what counts as a number: a three-digit exponent may follow its sign with no
// letter, so 0.4908178846+154 is 0.4908178846e154, and D serves as well as E. Values out of range
// are accepted, not refused: too large becomes a signed infinity, too small becomes zero.
INSTANTIATE_TEST_SUITE_P(
    PlotFields, FieldReads,
    ::testing::Values(
        field_case{"e_field", "    0.1023292992E-07", 0.1023292992e-7},
        field_case{"floor", "0.1000000000E-98", 1e-99},
        field_case{"three_digit_exponent", "0.4908178846+154", 0.4908178846e154},
        field_case{"three_digit_negative", "0.1285025585-238", 0.1285025585e-238},
        field_case{"free_form", "208.19991627367290", 208.19991627367290},
        field_case{"free_form_exponent", "2.54991779680339119E+102", 2.54991779680339119e102},
        field_case{"exponent_leading_zero", "2.78773617063208211E+077", 2.78773617063208211e77},
        field_case{"d_exponent", "1D5", 1e5}, field_case{"lower_e", "-2.5e-3", -2.5e-3},
        field_case{"leading_point", "+.5", 0.5}, field_case{"trailing_point", "5.", 5.0},
        field_case{"negative_zero", "-0.0000000000E+00", -0.0},
        field_case{"beyond_range", "1e999999999999999999", inf},
        field_case{"beyond_range_negative", "-9E+400", -inf},
        field_case{"below_range", "1e-999999", 0.0},
        field_case{"plus_infinity", "           +Infinity", inf},
        field_case{"minus_infinity", "-Infinity", -inf},
        field_case{"bare_infinity", "Infinity", inf}, field_case{"short_infinity", "inf", inf}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlotFields, NaNAndAsterisksAreValuesOutsideTheCurves) {
  double v = 0;
  // Starts false, so the NaN text must not raise it; only the asterisks may, although both fields
  // read as NaN.
  bool stars = false;
  ASSERT_TRUE(parse_field("                 NaN", v, &stars));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_FALSE(stars);
  ASSERT_TRUE(parse_field("********************", v, &stars));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(stars);
}

TEST(PlotFields, RejectsWhatIsNoNumber) {
  // Mostly near misses, where a valid start is followed by something else or a part is missing:
  // 1e+ has no exponent digits, 0x10 is a form strtod would take, and **a mixes asterisks with a
  // letter. A parser that stopped at the first odd character would accept several of them.
  for (const char* text : {"", "   ", "abc", "1.2.3", "E5", ".", "1e", "1e+", "+", "-", "0x10",
                           "1e5x", "**a", "Infinit", "nan1", "1,5", "1 2", "1e5.0", "++1"}) {
    double v;
    EXPECT_FALSE(parse_field(text, v)) << '"' << text << '"';
  }
}

// ---- Records ---------------------------------------------------------------

// quelmarin's own rows are read the short way; every field must come out
// as the general reading of its text gives it, whatever its digits and its
// exponent (two digits after E, or three after the sign alone), a field
// repeated, or negative.
TEST(PlotRecords, OwnRowsReadAsTheirFieldsText) {
  // A fixed seed, and an engine whose sequence the standard defines, give the same rows on each
  // run, so a failure can be repeated.
  std::mt19937_64 random(20270101);
  std::string rows;
  std::vector<std::string> fields;
  for (int i = 0; i < 4000; ++i) {
    // Gives 1000000000 to 9999999999, ten digits with no leading zero; the all-zero digits are put
    // in separately below.
    std::string digits = std::to_string(1000000000 + random() % 9000000000);
    if (i % 97 == 0) digits = "0000000000";
    // From -210 to 209, which covers both exponent layouts and both signs.
    int exponent = static_cast<int>(random() % 420) - 210;
    if (i % 5 == 0) exponent = -98;  // the floor's
    char field[32];
    // Both branches write 19 characters: three for blanks and sign, "0.", ten digits, then either
    // E with sign and two digits (E+05) or sign and three digits (-105). The blank added
    // afterwards makes 20.
    if (exponent > -100 && exponent < 100)
      std::snprintf(field, sizeof field, "%3s0.%sE%+03d", i % 31 == 0 ? "  -" : "   ",
                    digits.c_str(), exponent);
    else
      std::snprintf(field, sizeof field, "%3s0.%s%+04d", i % 31 == 0 ? "  -" : "   ",
                    digits.c_str(), exponent);
    std::string f = std::string(" ") + field;
    // The first column must increase: its own values.
    if (i % 4 == 0) f = "    0." + std::to_string(1000000000 + i) + "E-07";
    // Four fields of 20 make the 80-character row that the program itself writes; a field of
    // another width would test some other layout.
    ASSERT_EQ(f.size(), 20u) << f;
    fields.push_back(f);
    rows += f;
    // The fourth field closes the row, so 4000 fields make 1000 rows.
    if (i % 4 == 3) rows += "\r\n";
  }
  read_result r = read_text(data_heading + data_temps + data_columns + rows);
  ASSERT_TRUE(r.ok) << r.err.line << ": " << r.err.what;
  // Must stop the test on a mismatch, because the loop below indexes the rows without another
  // check.
  ASSERT_EQ(r.table.rows.size(), 1000u);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    double expected;
    // The expected value comes from parse_field on the field alone, so two ways of reading the
    // same text are set against each other.
    ASSERT_TRUE(parse_field(fields[i], expected)) << fields[i];
    const table_row& row = r.table.rows[i / 4];
    // In file order, so that i % 4 picks the column and i / 4 the row: field 6 is row 1, e_fast.
    const double columns[] = {row.lambda, row.reflected, row.e_fast, row.e_slow};
    double got = columns[i % 4];
    // Needed for field 3007, a multiple of both 97 and 31: its digits are all zero and its sign is
    // minus, so it must come out as negative zero in row 751, e_slow.
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << fields[i];
    EXPECT_TRUE(got == expected) << fields[i] << ": " << got << " and " << expected;
  }
}

TEST(PlotRecords, ReadTheSameInAnyPiecesWithCrLfOrLf) {
  std::string crlf = data_heading + data_temps + data_columns + data_row1 + data_row2;
  std::string lf, crcrlf;
  // lf loses each CR. crcrlf gains one before each LF, so its records end in CR CR LF.
  for (char c : crlf) {
    if (c != '\r') lf += c;
    crcrlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  for (const std::string* text : {&crlf, &lf, &crcrlf}) {
    // Pieces of one byte split each line end between its CR and its LF, and pieces of 7 cut fields
    // at shifting places.
    for (std::size_t piece : {0, 1, 7}) {
      SCOPED_TRACE(piece);
      read_result r = read_text(*text, piece);
      ASSERT_TRUE(r.ok) << r.err.line << ": " << r.err.what;
      EXPECT_EQ(r.table.t_fast, 208.19991627367290);
      EXPECT_EQ(r.table.t_slow, 247.59282177562264);
      ASSERT_EQ(r.table.rows.size(), 2u);
      EXPECT_EQ(r.table.rows[1].lambda, 0.1047128548e-7);
      EXPECT_EQ(r.table.rows[1].reflected, 0.4937456911e-84);
      // The floor as written, 0.1000000000E-98, is 1e-99.
      EXPECT_EQ(r.table.rows[1].e_slow, 1e-99);
    }
  }
}

TEST(PlotRecords, AdjacentFieldsOfAsterisksKeepTheirColumns) {
  // Two fields of 20 asterisks touch, forming one run of 40. Splitting at blanks would find three
  // fields here; only the column width gives four.
  std::string row = "    0.1023292992E-07" + std::string(40, '*') + "                 NaN\r\n";
  read_result r = read_text(data_heading + data_temps + data_columns + row);
  ASSERT_TRUE(r.ok) << r.err.what;
  ASSERT_EQ(r.table.rows.size(), 1u);
  EXPECT_EQ(r.table.rows[0].lambda, 0.1023292992e-7);
  EXPECT_TRUE(std::isnan(r.table.rows[0].reflected));
  EXPECT_TRUE(std::isnan(r.table.rows[0].e_fast));
  // Counted by column, with the wavelength as 0. The last column holds the text NaN, which is not
  // counted as asterisks.
  EXPECT_EQ(r.table.asterisk_fields[1], 1u);
  EXPECT_EQ(r.table.asterisk_fields[2], 1u);
  EXPECT_EQ(r.table.asterisk_fields[3], 0u);
}

// A missing row is no reading error. That the table is short shows in its ending, as the
// head_alone case further down checks.
TEST(PlotRecords, AHeadAloneIsATableOfNoRows) {
  read_result r = read_text(data_heading + data_temps + data_columns);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.table.rows.empty());
}

struct bad_file {
  const char* name;
  std::string text;
  // Counted from 1. When a record is missing altogether, this is the line where it should have
  // been: 2 for a file with only its heading.
  long line;
  std::string what;
};

// Shows the expected fault rather than the text, which in some cases is about 70000 characters
// long.
void PrintTo(const bad_file& c, std::ostream* os) { *os << "line " << c.line << ": " << c.what; }

class BadFiles : public ::testing::TestWithParam<bad_file> {};

TEST_P(BadFiles, NameTheLineAndTheFault) {
  const bad_file& c = GetParam();
  // The same line and message must result whether the text arrives whole or byte by byte, so a
  // fault may not depend on how much of the file has been seen.
  for (std::size_t piece : {0, 1}) {
    read_result r = read_text(c.text, piece);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.err.line, c.line);
    EXPECT_EQ(r.err.what, c.what);
  }
}

// Not a constant: the records it is made of are in another file.
std::string head() { return data_heading + data_temps + data_columns; }

INSTANTIATE_TEST_SUITE_P(
    PlotRecords, BadFiles,
    ::testing::Values(
        bad_file{"empty", "", 1,
                 "empty file: expected the heading \"Temperatura de equilibrio para rotador "
                 "rapido, lento:\""},
        bad_file{"no_heading", data_temps + data_columns + data_row1, 1,
                 "expected the heading \"Temperatura de equilibrio para rotador rapido, lento:\", "
                 "found \"208.19991627367290        247.59282177562264\""},
        bad_file{"heading_only", data_heading, 2,
                 "no temperature record: the file ends after the heading"},
        bad_file{"no_temperatures", data_heading + data_columns + data_row1, 2,
                 "no temperature record: found the column heading"},
        bad_file{"one_temperature", data_heading + "   208.19991627367290\r\n" + data_columns, 2,
                 "expected the two temperatures, found 1 field"},
        bad_file{"temperature_not_a_number", data_heading + "   208.2   2x7.5\r\n" + data_columns,
                 2, "temperature 2 is not a number: \"2x7.5\""},
        bad_file{"no_column_heading", data_heading + data_temps + data_row1, 3,
                 "expected the column heading \"lambda en metros, reflejada, emitida rapido, "
                 "lento\", found \"0.1023292992E-07    0.2181412821E-86    0.1000000000E-98    "
                 "...\""},
        bad_file{"ends_after_temperatures", data_heading + data_temps, 3,
                 "no column heading: the file ends after the temperatures"},
        bad_file{"short_row", head() + data_row1 + "    0.1047128548E-07    0.4937456911E-84\r\n",
                 5, "expected 4 numbers, found 2 fields"},
        bad_file{"five_fields", head() + "1e-8 1 2 3 4\n", 4, "expected 4 numbers, found 5 fields"},
        bad_file{"empty_row", head() + data_row1 + "\r\n" + data_row2, 5,
                 "expected 4 numbers, found 0 fields"},
        bad_file{"letter_in_field",
                 head() + "    0.1023292992E-07    0.21814l2821E-86    0.1000000000E-98    "
                          "0.1000000000E-98\r\n",
                 4, "field 2 is not a number: \"0.21814l2821E-86\""},
        bad_file{"unprintable_shown_escaped", head() + "1e-8 1 2 \x01\xff\n", 4,
                 "field 4 is not a number: \"\\x01\\xff\""},
        bad_file{"ends_inside_the_heading", data_heading.substr(0, 20), 1,
                 "the file ends inside this record (no line end)"},
        bad_file{"ends_inside_the_temperatures", data_heading + data_temps.substr(0, 12), 2,
                 "the file ends inside this record (no line end)"},
        // One empty line is accepted after the rows, as the file's last.
        bad_file{"two_empty_lines_at_the_end", head() + data_row1 + data_row1000 + "\r\n\r\n", 6,
                 "expected 4 numbers, found 0 fields"},
        bad_file{"empty_line_then_a_cut_row", head() + data_row1 + "\n    0.1047", 5,
                 "expected 4 numbers, found 0 fields"},
        bad_file{"empty_line_then_a_cut_line_end", head() + data_row1 + "\r\n\r", 5,
                 "expected 4 numbers, found 0 fields"},
        bad_file{"wavelengths_go_back", head() + data_row2 + data_row1, 5,
                 "wavelengths must increase: 1.02329e-08 after 1.04713e-08"},
        bad_file{"record_too_long", head() + std::string(70000, ' ') + "\n", 4,
                 "record longer than 65536 characters"},
        bad_file{"records_ended_by_cr_alone",
                 data_heading.substr(0, data_heading.size() - 1) + std::string(70000, '\r'), 1,
                 "record longer than 65536 characters (are the records ended by CR alone?)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Where a table ends ----------------------------------------------------

struct table_ending {
  // May contain a minus sign, as in last_within_1e-9; the name generator at the end of the suite
  // replaces it.
  const char* name;
  std::string text;
  table_end end;
  // For a row that was cut, the line of that row; for a table short of the grid, that of its last
  // row, or of the column heading (3) if there is none. An empty line at the end does not move it.
  long line;
  // Whole rows only: a last row without its line end is left out, even if its four fields can be
  // read.
  std::size_t rows;
  std::string message;  // what refuses it
};

void PrintTo(const table_ending& c, std::ostream* os) { *os << c.name; }

class TableEnds : public ::testing::TestWithParam<table_ending> {};

TEST_P(TableEnds, AreWholeOnlyAtTheGridsLastRowWithItsLineEnd) {
  const table_ending& c = GetParam();
  for (std::size_t piece : {0, 1, 7}) {
    SCOPED_TRACE(piece);
    read_result r = read_text(c.text, piece);
    // An early end still reads successfully; only the table's end field and cut_message tell it
    // from a whole one.
    ASSERT_TRUE(r.ok) << r.err.line << ": " << r.err.what;
    EXPECT_EQ(r.table.end, c.end);
    EXPECT_EQ(r.table.end_line, c.end == table_end::whole ? 0 : c.line);
    EXPECT_EQ(r.table.rows.size(), c.rows);
    EXPECT_EQ(cut_message(r.table), c.message);
  }
}

// The 100 m row with its field changed in the eleventh digit, and in the seventh.
std::string last_row_at(const char* lambda) { return lambda + data_row1000.substr(20); }

INSTANTIATE_TEST_SUITE_P(
    PlotRecords, TableEnds,
    ::testing::Values(
        table_ending{"whole", head() + data_row1 + data_row999 + data_row1000, table_end::whole, 0,
                     3, ""},
        table_ending{"whole_lf", head() + data_row1 + "    0.1E+03 1 2 3\n", table_end::whole, 0, 2,
                     ""},
        table_ending{"one_empty_line_after", head() + data_row1 + data_row1000 + "\r\n",
                     table_end::whole, 0, 2, ""},
        table_ending{"one_empty_lf_line_after", head() + data_row1 + data_row1000 + "\n",
                     table_end::whole, 0, 2, ""},
        // A CR alone after it: an empty line cut before its LF.
        table_ending{"one_cr_after", head() + data_row1 + data_row1000 + "\r", table_end::whole, 0,
                     2, ""},
        table_ending{"last_within_1e-9", head() + data_row1 + last_row_at("    0.1000000001E+03"),
                     table_end::whole, 0, 2, ""},
        // A run killed mid-table: the cut row is no row.
        table_ending{
            "killed_mid_row", head() + data_row1 + data_row2 + "    0.1071519305E-07    0.98",
            table_end::inside_row, 6, 2,
            "the file ends inside row 3: the last whole row is row 2, at 1.047128548e-08 m; "
            "--partial draws the rows before it"},
        table_ending{
            "killed_in_the_first_row", head() + "    0.10232", table_end::inside_row, 4, 0,
            "the file ends inside row 1: no row is whole; --partial draws the rows before it"},
        // Cut inside its last field, it still reads as four numbers, one of them wrong.
        table_ending{
            "killed_inside_a_field_that_reads",
            head() + data_row1 + data_row2 +
                "    0.1071519305E-07    0.9852118598E-82    0.1000000000E-98    "
                "0.1000000000E-9",
            table_end::inside_row, 6, 2,
            "the file ends inside row 3: the last whole row is row 2, at 1.047128548e-08 m; "
            "--partial draws the rows before it"},
        // A full disk: whole rows, short of 100 m.
        table_ending{"full_disk", head() + data_row1 + data_row2, table_end::short_of_grid, 5, 2,
                     "the table stops at row 2, at 1.047128548e-08 m, not at the grid's last "
                     "wavelength, 100 m; --partial draws it anyway"},
        table_ending{"full_disk_then_empty_line", head() + data_row1 + "\r\n",
                     table_end::short_of_grid, 4, 1,
                     "the table stops at row 1, at 1.023292992e-08 m, not at the grid's last "
                     "wavelength, 100 m; --partial draws it anyway"},
        table_ending{"last_off_by_1e-7", head() + data_row1 + last_row_at("    0.1000000100E+03"),
                     table_end::short_of_grid, 5, 2,
                     "the table stops at row 2, at 100.00001 m, not at the grid's last wavelength, "
                     "100 m; --partial draws it anyway"},
        table_ending{
            "past_the_grid", head() + data_row1000 + last_row_at("    0.1023292992E+03"),
            table_end::short_of_grid, 5, 2,
            "the table stops at row 2, at 102.3292992 m, not at the grid's last wavelength, "
            "100 m; --partial draws it anyway"},
        table_ending{"head_alone", head(), table_end::short_of_grid, 3, 0,
                     "the table has no rows; --partial draws it anyway"},
        // The 100 m row without its line end, or without the LF after its CR.
        table_ending{
            "no_last_line_end", head() + data_row1 + data_row999 + data_row1000.substr(0, 80),
            table_end::no_line_end, 6, 2,
            "row 3, at 100 m, has no line end: the last whole row is row 2, at 97.7237221 m; "
            "--partial draws the rows before it"},
        table_ending{
            "no_lf_after_the_last_cr", head() + data_row1 + data_row1000.substr(0, 81),
            table_end::no_line_end, 5, 1,
            "row 2, at 100 m, has no line end: the last whole row is row 1, at 1.023292992e-08 "
            "m; --partial draws the rows before it"},
        // Cut without its line end, and not at 100 m or not a row of four: a row cut short.
        table_ending{"no_line_end_six_fields", head() + data_row1 + "1e2 1 2 3 4 5",
                     table_end::inside_row, 5, 1,
                     "the file ends inside row 2: the last whole row is row 1, at 1.023292992e-08 "
                     "m; --partial draws the rows before it"},
        table_ending{
            "no_line_end_short_of_the_grid", head() + data_row1 + data_row2.substr(0, 80),
            table_end::inside_row, 5, 1,
            "the file ends inside row 2: the last whole row is row 1, at 1.023292992e-08 m; "
            "--partial draws the rows before it"}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in these names, so
      // last_within_1e-9 is registered as last_within_1e_9.
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

}  // namespace
