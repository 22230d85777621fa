// The runs of a sweep as the command line and a file of runs give them:
// values kept as typed, ranges written in their step's decimals, and every
// bad pair, range, line or name refused before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan.h"

namespace {

// Checks the text parsers of a sweep with tables of inputs and their exact results or messages.
// Each parser returns whether the text was accepted, fills its output on success and puts the
// reason in err on refusal. Numbers are checked but stay strings, because folder names are built
// from the typed text. Messages are compared whole, so rewording one in the parsers means changing
// it here too.
TEST(SweepPlan, PairsSplitAtTheirOneComma) {
  struct {
    const char* text;
    bool ok;
    const char* albedo;
    const char* distance;
    const char* error;
  } cases[] = {
      {"0.3,1.5", true, "0.3", "1.5", ""},
      {"0,1", true, "0", "1", ""},
      {"+0.3,1e0", true, "+0.3", "1e0", ""},
      {"0.3,0", true, "0.3", "0", ""},
      {"0,3,1,5", false, "", "",
       "'0,3,1,5' is not a pair ALBEDO,DISTANCE (one comma between them; the decimal mark is a "
       "point)"},
      {"0.3", false, "", "", "'0.3' is not a pair ALBEDO,DISTANCE"},
      {"0.3,", false, "", "", "pair '0.3,': '' is not a number"},
      {"0.3,abc", false, "", "", "pair '0.3,abc': 'abc' is not a number"},
      {"0.3,inf", false, "", "", "pair '0.3,inf': 'inf' is not a number"},
      {"0.3,0x10", false, "", "", "pair '0.3,0x10': '0x10' is not a number"},
      {"0.3,1e999", false, "", "", "pair '0.3,1e999': '1e999' is not a number"},
      {"0.3, 1.5", false, "", "", "pair '0.3, 1.5': ' 1.5' is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sweep_run r;
    std::string err;
    // An assertion, because the fields or message checked next mean nothing if the verdict is
    // wrong; it ends the test at that case.
    ASSERT_EQ(parse_pair(c.text, r, err), c.ok) << err;
    if (c.ok) {
      EXPECT_EQ(r.albedo, c.albedo);
      EXPECT_EQ(r.distance, c.distance);
      // The name uses the text, not the value: +0.3,1e0 gives a+0.3_d1e0, where a reformatted
      // number would give a0.3_d1.
      EXPECT_EQ(default_name(r), std::string("a") + c.albedo + "_d" + c.distance);
    } else {
      EXPECT_EQ(err, c.error);
    }
  }
}

TEST(SweepPlan, ListsKeepTheirTextRangesTheirStepsDecimals) {
  struct {
    const char* text;
    std::vector<std::string> values;
  } cases[] = {
      {"0.39,0.72,1,1.52,5.2", {"0.39", "0.72", "1", "1.52", "5.2"}},
      {"1.50", {"1.50"}},
      {"0.1:0.9:0.2", {"0.1", "0.3", "0.5", "0.7", "0.9"}},
      // The stop within half a step is included; past it, not.
      {"0:1:0.25", {"0.00", "0.25", "0.50", "0.75", "1.00"}},
      {"0:0.96:0.1", {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"}},
      {"0:0.94:0.1", {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
      {"1:10:3", {"1", "4", "7", "10"}},
      {"5:5:1", {"5"}},
      {"0:0.03:1e-2", {"0.00", "0.01", "0.02", "0.03"}},
      {"-0.2:0.2:0.2", {"-0.2", "0.0", "0.2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> values;
    std::string err;
    ASSERT_TRUE(parse_values(c.text, values, err)) << err;
    // A range rounds its number of steps: 0.96 / 0.1 = 9.6 becomes 10 steps and ends at 1.0, past
    // the stop, while 9.4 becomes 9 and ends at 0.9. Decimals come from the step even when written
    // as 1e-2, so 0 becomes 0.00. List items such as 1.50 are left as typed.
    EXPECT_EQ(values, c.values);
  }
  struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"0.1:0.9", "'0.1:0.9' is not a range START:STOP:STEP"},
      {"0.1:0.9:0.2:1", "'0.1:0.9:0.2:1' is not a range START:STOP:STEP"},
      {"0.1:0.9:0", "range '0.1:0.9:0': the step must be above 0"},
      {"0.1:0.9:-0.2", "range '0.1:0.9:-0.2': the step must be above 0"},
      {"0.9:0.1:0.2", "range '0.9:0.1:0.2': the start is past the stop"},
      {"0:1:1e-9", "range '0:1:1e-9' has more than 10000 values"},
      {"0.1:x:0.2", "range '0.1:x:0.2': 'x' is not a number"},
      {"0.1,,0.3", "'0.1,,0.3': '' is not a number"},
      {"0,3", nullptr},  // a list of two values: fine
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> values;
    std::string err;
    // A null error marks text that must be accepted. 0,3 is such a case: in a list the comma
    // separates, so a decimal comma cannot be told from two values.
    EXPECT_EQ(parse_values(c.text, values, err), c.error == nullptr);
    // A null pointer cannot be compared with a std::string, so the accepted case stops here.
    if (c.error) {
      EXPECT_EQ(err, c.error);
    }
  }
}

TEST(SweepPlan, AFileOfRunsNamesItsBadLine) {
  std::vector<sweep_run> runs;
  std::string err;
  ASSERT_TRUE(
      parse_run_file("# planetas\n0.75 0.72 venus\n\n  0.3\t1   # la Tierra\r\n"
                     "0.25 1.52 marte\n",
                     runs, err))
      << err;
  // Comment and blank lines give no run, so the file's five lines make three. The assertion guards
  // the indexing below.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].albedo + " " + runs[0].distance + " " + runs[0].name, "0.75 0.72 venus");
  // The brackets make an empty name visible. This line also has leading blanks, a tab, a trailing
  // comment and CR LF, none of which may end up in a value.
  EXPECT_EQ(runs[1].albedo + " " + runs[1].distance + " [" + runs[1].name + "]", "0.3 1 []");
  EXPECT_EQ(runs[2].name, "marte");
  struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"0.3 1.5\n0,3 1,5\n", "line 2: '0,3' is not a number"},
      {"0.3 1.5\n0,3,1,5\n",
       "line 2: expected ALBEDO DISTANCE [NAME], found 1 fields (blanks between the values; the "
       "decimal mark is a point)"},
      {"0.3 1.5 a b\n", "line 1: expected ALBEDO DISTANCE [NAME], found 4 fields"},
      {"0.3 abc\n", "line 1: 'abc' is not a number"},
      {"\n\n0.3 1.5 ../fuera\n", "line 3: name '../fuera' holds a path separator"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    std::vector<sweep_run> none;
    EXPECT_FALSE(parse_run_file(c.text, none, err));
    EXPECT_EQ(err, c.error);
  }
}

TEST(SweepPlan, NamesAFolderCanHold) {
  // A leading dot, single dots inside, an inner blank and letters beyond ASCII are accepted; the
  // names default_name builds, such as a0.3_d1.5, have to pass as well.
  for (const char* good : {"venus", "a0.3_d1.5", "a-0.3_d1e-3", "Júpiter", "run 1", ".oculto"}) {
    std::string err;
    EXPECT_TRUE(check_name(good, err)) << good << ": " << err;
  }
  struct {
    const char* name;
    const char* error;
  } bad[] = {
      {"", "a name is empty"},
      {"a/b", "name 'a/b' holds a path separator"},
      {"a\\b", "name 'a\\b' holds a path separator"},
      {"..", "name '..' holds '..' or is '.'"},
      {".", "name '.' holds '..' or is '.'"},
      {"a..b", "name 'a..b' holds '..' or is '.'"},
      {"c:d", "name 'c:d' holds a character a folder name cannot hold"},
      {"a*", "name 'a*' holds a character a folder name cannot hold"},
      {"a\tb", "name 'a\tb' holds a character a folder name cannot hold"},
      {"venus.", "name 'venus.' ends in a dot or a blank, which a folder name cannot on Windows"},
      {"runs.csv", "name 'runs.csv' is one of the sweep's own files"},
      {"sweep.svg", "name 'sweep.svg' is one of the sweep's own files"},
  };
  for (const auto& c : bad) {
    std::string err;
    EXPECT_FALSE(check_name(c.name, err)) << c.name;
    // The order of the rules shows in the message: '.' and '..' also end in a dot, but must be
    // reported by the rule about dots, not by the one about endings.
    EXPECT_EQ(err, c.error);
  }
}

}  // namespace
