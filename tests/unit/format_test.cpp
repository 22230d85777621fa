// Format-directed output: the lexer, the parsed trees, the per-unit cache,
// the walk with its reversion, the records written, and the format errors.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "error.h"
#include "format.h"
#include "format_walk.h"
#include "runtime_fixture.h"
#include "runtime_options.h"
#include "unit.h"

namespace {

using ::testing::ExitedWithCode;

// ---------------------------------------------------------------- lexer

struct lexed {
  format_token token;
  int32_t value;  // compared for integer tokens only
};

// Draws tokens one after another from a single format_data, which carries the position between
// calls. Blanks and tabs are skipped even inside a token: "2 0" reads as 20 and "e n" as EN. Case
// is ignored, leading zeros do not count, so 007 is 7, and a sign with no digit after it is
// unknown. Asking again at the end gives FMT_END again. A row may list fewer tokens than its text
// holds; the rest are then not read.
TEST(FormatLex, TokensOfEveryKind) {
  const struct {
    const char* text;
    std::vector<lexed> tokens;
  } table[] = {
      {"( 4 E 2 0 . 1 0 )",
       {{FMT_LPAREN, 0},
        {FMT_POSINT, 4},
        {FMT_E, 0},
        {FMT_POSINT, 20},
        {FMT_PERIOD, 0},
        {FMT_POSINT, 10},
        {FMT_RPAREN, 0},
        {FMT_END, 0}}},
      {"(4e20.10)",
       {{FMT_LPAREN, 0},
        {FMT_POSINT, 4},
        {FMT_E, 0},
        {FMT_POSINT, 20},
        {FMT_PERIOD, 0},
        {FMT_POSINT, 10},
        {FMT_RPAREN, 0},
        {FMT_END, 0}}},
      {"\t0\t0 ,007", {{FMT_ZERO, 0}, {FMT_COMMA, 0}, {FMT_POSINT, 7}, {FMT_END, 0}}},
      {"e", {{FMT_E, 0}, {FMT_END, 0}, {FMT_END, 0}}},
      {"en Es e n", {{FMT_EN, 0}, {FMT_ES, 0}, {FMT_EN, 0}, {FMT_END, 0}}},
      {"e3e", {{FMT_E, 0}, {FMT_POSINT, 3}, {FMT_E, 0}, {FMT_END, 0}}},
      {"x:/$'", {{FMT_X, 0}, {FMT_COLON, 0}, {FMT_SLASH, 0}, {FMT_DOLLAR, 0}, {FMT_STRING, 0}}},
      {"tl tr t", {{FMT_TL, 0}, {FMT_TR, 0}, {FMT_T, 0}, {FMT_END, 0}}},
      {"ss sp s bn bz b",
       {{FMT_SS, 0}, {FMT_SP, 0}, {FMT_S, 0}, {FMT_BN, 0}, {FMT_BZ, 0}, {FMT_B, 0}}},
      {"pifdglahoz",
       {{FMT_P, 0},
        {FMT_I, 0},
        {FMT_F, 0},
        {FMT_D, 0},
        {FMT_G, 0},
        {FMT_L, 0},
        {FMT_A, 0},
        {FMT_H, 0},
        {FMT_O, 0},
        {FMT_Z, 0},
        {FMT_END, 0}}},
      {"-12+3p", {{FMT_SIGNED_INT, -12}, {FMT_SIGNED_INT, 3}, {FMT_P, 0}}},
      {"#-&", {{FMT_UNKNOWN, 0}, {FMT_UNKNOWN, 0}, {FMT_UNKNOWN, 0}, {FMT_END, 0}}},
      // Counts beyond the 32-bit range saturate rather than wrap.
      {"99999999999e", {{FMT_POSINT, INT32_MAX}, {FMT_E, 0}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.text);
    format_data fd{};
    fd.format_string = row.text;
    // The lexer goes by this length, so it must match the text exactly.
    fd.format_string_len = static_cast<int32_t>(std::strlen(row.text));
    for (size_t i = 0; i < row.tokens.size(); i++) {
      SCOPED_TRACE(i);
      format_token t = format_lex(&fd);
      EXPECT_EQ(t, row.tokens[i].token);
      // For tokens that are not numbers, value carries no meaning, so it is compared for these
      // three kinds alone.
      if (t == FMT_POSINT || t == FMT_ZERO || t == FMT_SIGNED_INT) {
        EXPECT_EQ(fd.value, row.tokens[i].value);
      }
    }
  }
}

// A pushed-back token is given out once and costs no text: the comma comes first, and the
// parenthesis is still there for the next call. The other lexer test starts from a zeroed
// format_data, so zero in saved_token has to mean that nothing was pushed back.
TEST(FormatLex, PushedBackTokenComesFirst) {
  format_data fd{};
  fd.format_string = "(";
  fd.format_string_len = 1;
  fd.saved_token = FMT_COMMA;
  EXPECT_EQ(format_lex(&fd), FMT_COMMA);
  EXPECT_EQ(format_lex(&fd), FMT_LPAREN);
  EXPECT_EQ(format_lex(&fd), FMT_END);
}

// ---------------------------------------------------------------- fixture

constexpr double inf_value = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

class FormatTest : public RuntimeTest {
 protected:
  // The error tests below match the real stderr of a child process, so reports must pass through
  // the fake. Both switches are set before start().
  void SetUp() override {
    fake.tty[1] = true;  // each record reaches the console at its end
    fake.pass_stderr = true;
    start();
  }
};

// The tree as text: repeat, then "(children)" for a group or "Ew.d,e" for E.
std::string render(const fnode* f) {
  // Recurses through u.child and along the next links. format decides which part of u holds data,
  // so it is tested before u is read. "(2(e12.3))" comes out as "1(2(1E12.3,-1))".
  std::string s = std::to_string(f->repeat);
  if (f->format == FMT_LPAREN) {
    s += "(";
    for (const fnode* c = f->u.child; c != nullptr; c = c->next) {
      // Puts a blank before each child but the first.
      if (c != f->u.child) s += " ";
      s += render(c);
    }
    return s + ")";
  }
  if (f->format == FMT_E)
    return s + "E" + std::to_string(f->u.real.w) + "." + std::to_string(f->u.real.d) + "," +
           std::to_string(f->u.real.e);
  // A node of another kind is rendered as "?", so a tree that holds one fails the comparison
  // instead of passing unnoticed.
  return s + "?";
}

// Begins a format-directed WRITE on unit 6 and gives the tree it parsed.
std::string parsed_tree(const std::string& text, format_data** out = nullptr) {
  // The tree is rendered between st_write, which parses the text, and st_write_done, which ends
  // the statement. No item is transferred, so the format is parsed without being used for data.
  st_parameter_dt dt = make_dt(6, IOPARM_DT_HAS_FORMAT);
  dt.format = text.data();
  dt.format_len = static_cast<int32_t>(text.size());
  st_write(&dt);
  // The root group is the first node of the first block. A null pointer gives "none", which
  // matches no expected tree.
  std::string tree = dt.u.fmt != nullptr ? render(&dt.u.fmt->array.array[0]) : "none";
  // The pointer may be used after the statement has ended, because the parsed format stays in the
  // unit's cache until another text takes its slot or the unit is closed.
  if (out != nullptr) *out = dt.u.fmt;
  st_write_done(&dt);
  return tree;
}

// The slot a text takes in a unit's cache, computed here independently.
unsigned slot_of(const std::string& text) {
  // All bytes are joined by exclusive or, and the low four bits give a slot from 0 to 15. For "()"
  // that is 0x28 ^ 0x29 = 1. Order does not matter, and two equal characters cancel out.
  unsigned h = 0;
  for (unsigned char c : text) h ^= c;
  return h & 15;
}

// An exponent width that is not given shows as -1, and a missing repeat count as 1. The outer
// parentheses are a group themselves, so each tree begins with "1(". The parser also accepts an
// empty format, a comma before the closing parenthesis and any text after the final one.
TEST_F(FormatTest, ParsedTrees) {
  const struct {
    const char* text;
    const char* tree;
  } table[] = {
      {"(4e20.10)", "1(4E20.10,-1)"},
      {"(4E20.10)", "1(4E20.10,-1)"},
      {"( 4 E 20 . 10 )", "1(4E20.10,-1)"},
      {"(\t4 e 2 0 . 1 0\t)", "1(4E20.10,-1)"},
      {"(4e20.10e3)", "1(4E20.10,3)"},
      {"(e20.10)", "1(1E20.10,-1)"},
      {"(e0.5)", "1(1E0.5,-1)"},
      {"(e20.0)", "1(1E20.0,-1)"},
      {"()", "1()"},
      {"(e20.10,)", "1(1E20.10,-1)"},
      {"(e20.10)text after the final ) (is not looked at", "1(1E20.10,-1)"},
      {"(2(e20.10,e20.10))", "1(2(1E20.10,-1 1E20.10,-1))"},
      {"(e20.10,2(e20.10))", "1(1E20.10,-1 2(1E20.10,-1))"},
      {"(2(e12.3),(e14.5,(e20.10)))", "1(2(1E12.3,-1) 1(1E14.5,-1 1(1E20.10,-1)))"},
      // A missing comma is accepted.
      {"(2(e20.10)e12.3(e1.1))", "1(2(1E20.10,-1) 1E12.3,-1 1(1E1.1,-1))"},
      // Blanks are skipped inside numbers too.
      {"(e20.10e2 3e9.2)", "1(1E20.10,23 1E9.2,-1)"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parsed_tree(row.text), row.tree);
  }
}

TEST_F(FormatTest, NodesComeFromChainedBlocksOf64) {
  // The root takes one node, so 63 descriptors fill the first block exactly.
  for (int count : {63, 64, 200}) {
    SCOPED_TRACE(count);
    std::string text = "(";
    std::string tree = "1(";
    for (int i = 1; i <= count; i++) {
      // The width of each descriptor is its own number, so a node lost, doubled or swapped where
      // one block ends and the next begins changes the rendered tree.
      text += (i > 1 ? "," : "") + std::string("e") + std::to_string(i) + ".1";
      tree += (i > 1 ? " " : "") + std::string("1E") + std::to_string(i) + ".1,-1";
    }
    text += ")";
    tree += ")";
    format_data* fmt = nullptr;
    EXPECT_EQ(parsed_tree(text, &fmt), tree);
    ASSERT_NE(fmt, nullptr);
    int blocks = 0;
    // The first block is part of format_data itself, and further ones hang from its next link.
    for (const fnode_array* b = &fmt->array; b != nullptr; b = b->next) blocks++;
    // Rounds count + 1 nodes up to whole blocks: 63 gives 127 / 64 = 1, 64 gives 128 / 64 = 2 and
    // 200 gives 264 / 64 = 4.
    EXPECT_EQ(blocks, (count + 1 + 63) / 64);
  }
}

// With the warnings off, a missing period means zero digits after it. With the start-up setting
// the same text is an error, which the parse error table below covers. The option is global, so it
// is put back for later tests.
TEST_F(FormatTest, PeriodIsOptionalOnlyWithoutStandardWarnings) {
  int32_t saved = compile_options.warn_std;
  compile_options.warn_std = 0;
  EXPECT_EQ(parsed_tree("(4e20)"), "1(4E20.0,-1)");
  compile_options.warn_std = saved;
}

// ---------------------------------------------------------------- records

// E20.10 fields of the worked examples.
const std::string f_1023 = "    0.1023292992E-07";
// The digits start right after the point, which makes the exponent one higher than in the usual
// notation: 1.2345678901e-86 becomes 0.12345678901E-85, then rounded to ten digits.
const std::string f_1234 = "    0.1234567890E-85";
// The same shift turns 1e-99 into 0.1E-98. Four blanks, "0.", ten digits and a four-character
// exponent fill the 20 columns.
const std::string f_1e99 = "    0.1000000000E-98";
const std::string worked_1 = f_1023 + f_1234 + f_1e99 + f_1e99;
const std::string worked_2 =
    "    0.1000000000E+03    0.3500000000E-03    0.1250000000E+02    0.0000000000E+00";

// The E20.10, E12.3 and E14.5 fields of a digit 1..9, as values 1.0..9.0.
std::string e20(int k) { return "    0." + std::to_string(k) + "000000000E+01"; }
// Each helper pads to the width of its own descriptor, so a record shows not only which item was
// written but also which descriptor wrote it.
std::string e12(int k) { return "   0." + std::to_string(k) + "00E+01"; }
std::string e14(int k) { return "   0." + std::to_string(k) + "0000E+01"; }

// Writes the values 1.0 up to count in one statement. With a count of 0 the statement is still
// begun and ended, which is how the empty record is tested.
void write_digits(const char* fmt, int count) {
  st_parameter_dt dt = make_dt(6, IOPARM_DT_HAS_FORMAT);
  dt.format = fmt;
  dt.format_len = static_cast<int32_t>(std::strlen(fmt));
  st_write(&dt);
  for (int k = 1; k <= count; k++) {
    double v = k;
    transfer_real(&dt, &v, 8);
  }
  st_write_done(&dt);
}

// The two statements give two records on the console, each ended by a carriage return and a line
// feed. The size check confirms that four fields of 20 columns make 80.
TEST_F(FormatTest, WorkedExamples) {
  write_formatted(6, "(4e20.10)", {1.0232929922807541e-08, 1.2345678901e-86, 1e-99, 1e-99});
  write_formatted(6, "(4e20.10)", {100, 0.00035, 12.5, 0});
  EXPECT_EQ(console(), worked_1 + "\r\n" + worked_2 + "\r\n");
  EXPECT_EQ(worked_1.size(), 80u);
}

// The four texts differ in case and blanks alone, neither of which touches the low four bits used
// for the slot. They therefore share one slot, and the last text has to be parsed again after the
// others have displaced it.
TEST_F(FormatTest, SpellingsOfOneFormatWriteTheSameRecord) {
  for (const char* text : {"(4e20.10)", "(4E20.10)", "( 4 E 20 . 10 )", "(4e20.10)"}) {
    SCOPED_TRACE(text);
    console().clear();
    write_formatted(6, text, {1.0232929922807541e-08, 1.2345678901e-86, 1e-99, 1e-99});
    EXPECT_EQ(console(), worked_1 + "\r\n");
  }
}

// A third exponent digit takes the place of one leading blank, so the field remains 20 columns
// wide.
TEST_F(FormatTest, ExponentWidthGiven) {
  write_formatted(6, "(4e20.10e3)", {1.0232929922807541e-08, 1.2345678901e-86, 100, 0});
  EXPECT_EQ(console(),
            "   0.1023292992E-007   0.1234567890E-085   0.1000000000E+003   0.0000000000E+000\r\n");
}

// When items remain at the end of the format, the record ends and the walk goes back to its
// restart point. Five items in "(4e20.10)" thus give records of four and one. Reversion waits for
// a further item: exactly four items give one record, with no empty one after it. A group that is
// taken up again gets its full repeat count back.
TEST_F(FormatTest, RecordsFollowTheWalkAndItsReversion) {
  const struct {
    const char* text;
    int items;
    std::vector<std::string> records;
  } table[] = {
      {"(4e20.10)", 4, {e20(1) + e20(2) + e20(3) + e20(4)}},
      {"(4e20.10)", 2, {e20(1) + e20(2)}},
      {"(4e20.10)", 5, {e20(1) + e20(2) + e20(3) + e20(4), e20(5)}},
      {"(4e20.10)", 8, {e20(1) + e20(2) + e20(3) + e20(4), e20(5) + e20(6) + e20(7) + e20(8)}},
      {"(4e20.10)",
       9,
       {e20(1) + e20(2) + e20(3) + e20(4), e20(5) + e20(6) + e20(7) + e20(8), e20(9)}},
      {"(2(e20.10,e20.10))", 4, {e20(1) + e20(2) + e20(3) + e20(4)}},
      {"(2(e20.10,e20.10))", 5, {e20(1) + e20(2) + e20(3) + e20(4), e20(5)}},
      // Reversion goes back to the last group directly in the list.
      {"(e20.10,2(e20.10))", 5, {e20(1) + e20(2) + e20(3), e20(4) + e20(5)}},
      {"(e20.10,2(e20.10))", 7, {e20(1) + e20(2) + e20(3), e20(4) + e20(5), e20(6) + e20(7)}},
      // ... and runs on through what follows that group.
      {"(e12.3,2(e20.10),e14.5)", 7, {e12(1) + e20(2) + e20(3) + e14(4), e20(5) + e20(6) + e14(7)}},
      // A group nested inside it is not the restart point.
      {"(2(e12.3),(e14.5,(e20.10)))", 6, {e12(1) + e12(2) + e14(3) + e20(4), e14(5) + e20(6)}},
      {"(2(e12.3)e14.5)", 4, {e12(1) + e12(2) + e14(3), e12(4)}},
      {"(e20.10)", 0, {""}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.text) + " with " + std::to_string(row.items) + " items");
    console().clear();
    write_digits(row.text, row.items);
    std::string expected;
    // The rows list records without their line ends, which are added here. The empty string in the
    // last row therefore stands for one blank record, not for no output.
    for (const std::string& r : row.records) expected += r + "\r\n";
    EXPECT_EQ(console(), expected);
  }
}

TEST_F(FormatTest, LaterStatementsStartTheWalkAfresh) {
  // Five items leave the walk inside its second pass, with a descriptor
  // pushed back and reversion pending; the next statement must not see it.
  for (int round = 0; round < 3; round++) {
    // After the first use the statements get their trees from the cache. The two texts fall into
    // slots 13 and 14, so neither displaces the other, and any walk state left in a tree would
    // show in the next statement or round.
    SCOPED_TRACE(round);
    console().clear();
    write_digits("(4e20.10)", 5);
    write_digits("(4e20.10)", 4);
    write_digits("(e20.10,2(e20.10))", 4);
    write_digits("(e20.10,2(e20.10))", 2);
    // Expected per round: 1 to 4 and then 5 alone; 1 to 4 in one record; 1 to 3 and then 4 after
    // reversion; finally 1 and 2, where the walk stops inside the group.
    EXPECT_EQ(console(), e20(1) + e20(2) + e20(3) + e20(4) + "\r\n" + e20(5) + "\r\n" + e20(1) +
                             e20(2) + e20(3) + e20(4) + "\r\n" + e20(1) + e20(2) + e20(3) + "\r\n" +
                             e20(4) + "\r\n" + e20(1) + e20(2) + "\r\n");
  }
}

TEST_F(FormatTest, CacheKeepsAnOwnedCopyAndReusesItWithoutAllocating) {
  std::string text = "(4e20.10)";
  unsigned slot = slot_of(text);
  write_formatted(6, text.c_str(), {1, 2, 3, 4});
  // The cache must not depend on the statement's text staying alive.
  text.assign(text.size(), '#');

  io_unit* u = find_unit(6);
  ASSERT_NE(u, nullptr);
  const format_hash_entry& e = u->formats.table[slot];
  unlock_unit(u);
  ASSERT_NE(e.key, nullptr);
  EXPECT_EQ(std::string(e.key, static_cast<size_t>(e.key_len)), "(4e20.10)");
  format_data* cached = e.hashed_fmt;

  long before = fake.calls[CALL_MALLOC];
  for (int i = 0; i < 999; i++)
    write_formatted(6, "(4e20.10)", {1.0232929922807541e-08, 1.2345678901e-86, 1e-99, 1e-99});
  EXPECT_EQ(fake.calls[CALL_MALLOC], before);
  EXPECT_EQ(e.hashed_fmt, cached);
  EXPECT_EQ(console().substr(console().size() - 82), worked_1 + "\r\n");
}

TEST_F(FormatTest, TextsSharingASlotReplaceEachOther) {
  // 'e' and 'E' differ only in bit 5, so both spellings take one slot.
  ASSERT_EQ(slot_of("(4e20.10)"), slot_of("(4E20.10)"));
  unsigned slot = slot_of("(4e20.10)");
  for (const char* text : {"(4e20.10)", "(4E20.10)", "(4e20.10)"}) {
    SCOPED_TRACE(text);
    console().clear();
    write_formatted(6, text, {100, 0.00035, 12.5, 0});
    EXPECT_EQ(console(), worked_2 + "\r\n");
    io_unit* u = find_unit(6);
    ASSERT_NE(u, nullptr);
    const format_hash_entry& e = u->formats.table[slot];
    EXPECT_EQ(std::string(e.key, static_cast<size_t>(e.key_len)), text);
    unlock_unit(u);
  }
}

// ---------------------------------------------------------------- errors

// The report of a format error: the message line, the text, the caret line.
std::string report(const std::string& body) {
  // The handling flags are unset in these statements, so the locus line precedes the message. The
  // body must not end in a newline, because one is added here.
  return "At line 1 of file test (unit = 6, file = 'stdout')\n"
         "quelmarin runtime error: " +
         body + "\n";
}

std::string repeated(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

struct format_error_case {
  std::string text;
  std::string body;  // message, format text window and caret line
};

// Each case gives a text and the report body it must produce. The caret stands under the last
// character the lexer had read, not under the start of the bad token: in "(4e-1.1)" that is the 1
// of -1, and in text that breaks off it is the final character.
std::vector<format_error_case> parse_error_cases() {
  const std::string twelve = "(" + repeated("e20.10,", 12);  // 85 characters
  const std::string eight = "(" + repeated("e20.10,", 8);    // 57 characters
  // Used to trace the window. In eight + "e2x)" the x is the 60th character, so j is 60 and the
  // text is shown whole. In eight + "e20x)" j is 61, the window starts at 61 - 40 = 21 and the
  // caret follows 39 blanks. After twelve the x gives j = 86 and a start at 46. This text has 171
  // characters, so 125 remain from there and the window is cut to 80.
  const std::string long_text = twelve + "x" + repeated("e20.10,", 12) + ")";
  return {
      {"4e20.10)", "Missing initial left parenthesis in format\n4e20.10)\n^"},
      {"", "Missing initial left parenthesis in format\n\n^"},
      {"(4e20.10,", "Unexpected end of format string\n(4e20.10,\n        ^"},
      {"(", "Unexpected end of format string\n(\n^"},
      {"(4e20)", "Period required in format\n(4e20)\n     ^"},
      {"(0e20.10)", "Expected P edit descriptor in format\n(0e20.10)\n  ^"},
      {"(4ex)", "Nonnegative width required in format\n(4ex)\n   ^"},
      {"(4e-1.1)", "Nonnegative width required in format\n(4e-1.1)\n    ^"},
      {"(4e20.x)", "Nonnegative width required in format\n(4e20.x)\n      ^"},
      {"(4e20.10e0)", "Positive exponent width required in format\n(4e20.10e0)\n         ^"},
      {"(4e20.10e)", "Positive exponent width required in format\n(4e20.10e)\n         ^"},
      {"(4e20.10x)", "Unexpected element 'X' in format\n\n(4e20.10x)\n        ^"},
      {"(4e20.10,3)", "Unexpected element ')' in format\n\n(4e20.10,3)\n          ^"},
      {"(e20.10,#)", "Unexpected element '#' in format\n\n(e20.10,#)\n        ^"},
      // Descriptors other than E are not carried out, so they are rejected.
      {"(f20.10)", "Unexpected element 'F' in format\n\n(f20.10)\n ^"},
      {"(t5,e20.10)", "Unexpected element 'T' in format\n\n(t5,e20.10)\n ^"},
      {"(0p,e20.10)", "Unexpected element 'P' in format\n\n(0p,e20.10)\n  ^"},
      {"('ab')", "Unexpected element ''' in format\n\n('ab')\n ^"},
      // Text that ends right after a number or a descriptor letter.
      {"(4e20.10", "Unexpected end of format string\n(4e20.10\n       ^"},
      {"(4e20.10e3", "Unexpected end of format string\n(4e20.10e3\n         ^"},
      {"(4e20.", "Nonnegative width required in format\n(4e20.\n     ^"},
      {"(4e20", "Period required in format\n(4e20\n    ^"},
      {"(4e", "Nonnegative width required in format\n(4e\n  ^"},
      {"(4", "Unexpected end of format string\n(4\n ^"},
      // The window: from j - 40 once j is above 60, at most 80 characters.
      {eight + "e2x)",
       "Period required in format\n" + eight + "e2x)\n" + std::string(59, ' ') + "^"},
      {eight + "e20x)",
       "Period required in format\n" + eight.substr(21) + "e20x)\n" + std::string(39, ' ') + "^"},
      {twelve + "x)", "Unexpected element 'X' in format\n\n" + twelve.substr(46) + "x)\n" +
                          std::string(39, ' ') + "^"},
      {long_text, "Unexpected element 'X' in format\n\n" + long_text.substr(46, 80) + "\n" +
                      std::string(39, ' ') + "^"},
  };
}

TEST_F(FormatTest, ParseErrorsAreReportedWithTheTextAndACaret) {
  for (const format_error_case& c : parse_error_cases()) {
    SCOPED_TRACE(c.text);
    // The report comes from parsing in st_write, before the item is looked at. Each case runs in
    // its own child, so the exit and any state of the failed statement stay out of the next one.
    EXPECT_EXIT(write_formatted(6, c.text.c_str(), {1.0}), ExitedWithCode(2),
                exactly(report(c.body)));
  }
}

// A format without groups takes the flat list instead of the tree walk; the
// same format inside a group of its own takes the walk, and both must give
// the same records, reversions included, for any format of that kind.
TEST_F(FormatTest, FlatFormatsWriteWhatTheWalkWrites) {
  // Ten values cover several full passes and broken-off ones: "(4e20.10)" gives records of 4, 4
  // and 2 items, and "(e12.3,2e14.5)" of 3, 3, 3 and 1.
  const double values[] = {1.0232929922807541e-08, -2.5,  1e-99,   123456.789, -0.0,
                           6.02214076e23,          1e300, -7.5e-5, 42,         0.1};
  for (const char* flat : {"(2e15.5)", "(e12.3,2e14.5)", "(4e20.10)", "(e9.2,e20.10e3)"}) {
    // The added group holds the whole format, so reversion to it starts at the same descriptor as
    // reversion to the beginning of the flat list.
    const std::string grouped = "(" + std::string(flat) + ")";
    for (int items = 0; items <= 10; items++) {
      SCOPED_TRACE(std::string(flat) + " with " + std::to_string(items) + " items");
      std::string out[2];
      for (int pass = 0; pass < 2; pass++) {
        // In the flat pass the reference binds to a temporary, which keeps it alive to the end of
        // this pass. That is needed because dt.format points into it until st_write_done.
        const std::string& text = pass == 0 ? std::string(flat) : grouped;
        console().clear();
        st_parameter_dt dt = make_dt(6, IOPARM_DT_HAS_FORMAT);
        dt.format = text.c_str();
        dt.format_len = static_cast<int32_t>(text.size());
        st_write(&dt);
        // Makes sure that the two passes really take different paths; otherwise the comparison
        // below could hold for two runs of the same code. It is asked after st_write, once the
        // format has been parsed.
        EXPECT_EQ(flat_transfer(&dt), pass == 0);
        // The cast is needed because transfer_real takes a pointer to non-const data; a WRITE just
        // reads the value.
        for (int k = 0; k < items; k++) transfer_real(&dt, const_cast<double*>(&values[k]), 8);
        st_write_done(&dt);
        out[pass] = console();
      }
      EXPECT_EQ(out[0], out[1]);
    }
  }
  // A wrong item is reported at the same descriptor either way.
  for (const char* text : {"(2e15.5)", "((2e15.5))"}) {
    // Two items fill the first record, so the third is the first one after reversion. The item
    // number must run on to 3 while the caret returns to the e: index 2 in the flat text, index 3
    // in the grouped one.
    EXPECT_EXIT(
        {
          st_parameter_dt dt = make_dt(6, IOPARM_DT_HAS_FORMAT);
          dt.format = text;
          dt.format_len = static_cast<int32_t>(std::strlen(text));
          st_write(&dt);
          double v = 1;
          transfer_real(&dt, &v, 8);
          transfer_real(&dt, &v, 8);
          transfer_character(&dt, "abc", 3);
        },
        ExitedWithCode(2),
        exactly(report(std::string("Expected REAL for item 3 in formatted transfer, got "
                                   "CHARACTER\n") +
                       text + "\n" + (text[1] == '(' ? "   ^" : "  ^"))));
  }
}

// The data file's rows, (4e20.10) and the like, build their records in
// place in the stream's buffer; every other way to a record goes through the
// record buffer: a terminal, a buffer too full for the next record, an item
// that is no finite double in the middle of a row, a reversion. All of them
// must give the same bytes as a terminal does, record for record.
TEST_F(FormatTest, RecordsBuiltInPlaceAreTheRecordBuffersRecords) {
  fake.files_in_memory = true;
  const double values[] = {
      1.0232929922807541e-08, -2.5, 1e-99, inf_value, -0.0, 6.02214076e23, nan_value,
      9.9999999999e99,        42,   0.1,   -inf_value};
  const char* const formats[] = {"(4e20.10)", "(e20.10)", "(2e20.10,e20.10)"};
  auto rows = [&](int32_t unit) {
    for (int row = 0; row < 300; ++row) {  // over 8 KiB: the buffer is handed on
      const char* text = formats[row % 3];
      st_parameter_dt dt = make_dt(unit, IOPARM_DT_HAS_FORMAT);
      dt.format = text;
      dt.format_len = static_cast<int32_t>(std::strlen(text));
      st_write(&dt);
      for (int k = 0; k < row % 7; ++k) {  // up to 6 items: reversions
        double v = values[(row + k) % std::size(values)];
        if ((row + k) % 5 != 0) v = std::ldexp(1.0 + row * 0.001, row % 97 - 48);
        transfer_real(&dt, &v, 8);
      }
      st_write_done(&dt);
    }
  };
  st_parameter_open op{};
  op.common = make_dt(1, IOPARM_OPEN_HAS_FILE).common;
  op.file = "rows.dat";
  op.file_len = 8;
  st_open(&op);
  rows(1);
  st_parameter_close cl{};
  cl.common = make_dt(1, 0).common;
  st_close(&cl);
  rows(6);  // the terminal: the record buffer's way, record by record
  EXPECT_EQ(fake.files["rows.dat"], console());
  EXPECT_GT(console().size(), 8192u);
}

TEST_F(FormatTest, WalkAndItemErrors) {
  // Item 1 uses e20.10. For item 2 there is just the empty group, which is also where reversion
  // goes back to, so no descriptor can ever be found and the walk has to stop with an error
  // instead of circling.
  EXPECT_EXIT(write_formatted(6, "(e20.10,())", {1.0, 2.0}), ExitedWithCode(2),
              exactly(report("Exhausted data descriptors in format\n(e20.10,())\n          ^")));
  // Here the root itself is empty. This message comes without the format text and caret.
  EXPECT_EXIT(write_formatted(6, "()", {1.0}), ExitedWithCode(2),
              exactly(report("Insufficient data descriptors in format after reversion")));
  // The second item falls inside the repeat count of 4. The message gives the item's number, while
  // the caret points at the e of the descriptor that all four repeats share.
  EXPECT_EXIT(
      {
        st_parameter_dt dt = make_dt(6, IOPARM_DT_HAS_FORMAT);
        dt.format = "(4e20.10)";
        dt.format_len = 9;
        st_write(&dt);
        double v = 1;
        transfer_real(&dt, &v, 8);
        transfer_character(&dt, "abc", 3);
      },
      ExitedWithCode(2),
      exactly(report("Expected REAL for item 2 in formatted transfer, got CHARACTER\n"
                     "(4e20.10)\n  ^")));
}

// A statement that handles its errors gets the report text as its message.
std::string handled_message(const std::string& text) {
  char msg[300];
  st_parameter_dt dt = make_dt(6, IOPARM_DT_HAS_FORMAT | IOPARM_ERR | IOPARM_HAS_IOMSG);
  dt.common.iomsg = msg;
  dt.common.iomsg_len = sizeof msg;
  dt.format = text.data();
  dt.format_len = static_cast<int32_t>(text.size());
  st_write(&dt);
  double v = 1;
  // A program goes on to its transfer and done calls after an error it handles, so both must cope
  // with a statement whose format did not parse.
  transfer_real(&dt, &v, 8);
  st_write_done(&dt);
  EXPECT_EQ(dt.common.flags & IOPARM_LIBRETURN_MASK, IOPARM_LIBRETURN_ERROR);
  std::string m(msg, sizeof msg);
  // Removes the blanks that pad the message. For a message of blanks alone the search gives npos,
  // and npos + 1 wraps to 0, so the result is empty.
  return m.substr(0, m.find_last_not_of(' ') + 1);
}

TEST_F(FormatTest, AFormatThatFailsIsNotCached) {
  write_formatted(6, "(4e20.10)", {100, 0.00035, 12.5, 0});
  io_unit* u = find_unit(6);
  ASSERT_NE(u, nullptr);
  unlock_unit(u);
  const format_hash_entry& e = u->formats.table[slot_of("(4e20.10)")];
  format_data* cached = e.hashed_fmt;

  // Same slot, fails to parse: the valid entry stays.
  ASSERT_EQ(slot_of("(4e20.10xh)"), slot_of("(4e20.10)"));
  EXPECT_EQ(handled_message("(4e20.10xh)"),
            "Unexpected element 'X' in format\n\n(4e20.10xh)\n        ^");
  EXPECT_EQ(e.hashed_fmt, cached);
  EXPECT_EQ(std::string(e.key, static_cast<size_t>(e.key_len)), "(4e20.10)");

  // Elsewhere: nothing is stored.
  std::string bad = "(4e20";
  ASSERT_NE(slot_of(bad), slot_of("(4e20.10)"));
  EXPECT_EQ(handled_message(bad), "Period required in format\n(4e20\n    ^");
  EXPECT_EQ(u->formats.table[slot_of(bad)].key, nullptr);
  EXPECT_EQ(u->formats.table[slot_of(bad)].hashed_fmt, nullptr);

  console().clear();
  write_formatted(6, "(4e20.10)", {100, 0.00035, 12.5, 0});
  EXPECT_EQ(console(), worked_2 + "\r\n");
}

// The three texts fall into slots 13, 14 and 10, so three separate trees are held when the unit is
// closed.
TEST_F(FormatTest, ClosingTheUnitReleasesItsFormats) {
  for (const char* text : {"(4e20.10)", "(e20.10,2(e20.10))", "(e1.1)"})
    write_formatted(6, text, {1.0});
  // Leaks would show in the sanitizer build; here the unit must go cleanly.
  close_all();
  // The unit must also be gone from the lookup, not just emptied of its formats.
  EXPECT_EQ(find_unit(6), nullptr);
}

}  // namespace
