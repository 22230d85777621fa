// The runs of a sweep as the command line and a file of runs give them:
// values kept as typed, ranges computed in decimal and written in their
// start's or step's decimals, and every bad pair, range, line, value or name
// refused before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan.h"

namespace {

// Runs every row through parse_pair. An accepted row must return both numbers exactly as they were
// typed, and a refused row must return the full message, so changing the wording of an error means
// changing this table too.
TEST(SweepPlan, PairsSplitAtTheirOneComma) {
  struct {
    const char* text;
    bool ok;
    const char* albedo;
    const char* distance;
    // Empty when the pair is accepted. A message that starts with "pair " is stored without its
    // closing hint, which the loop adds; one that starts with the quoted text is stored whole, as
    // for '0,3,1,5', which carries the hint, and '0.3', which has no comma and gets none.
    const char* error;
  } cases[] = {
      {"0.3,1.5", true, "0.3", "1.5", ""},
      {"0,1", true, "0", "1", ""},
      {"+0.3,1e0", true, "+0.3", "1e0", ""},
      {"1,5", true, "1", "5", ""},
      {"3d-1,1.5+3", true, "3d-1", "1.5+3", ""},
      {"0,3,1,5", false, "", "",
       "'0,3,1,5' is not a pair ALBEDO,DISTANCE (one comma between them; the decimal mark is a "
       "point)"},
      {"0.3", false, "", "", "'0.3' is not a pair ALBEDO,DISTANCE"},
      {"0.3,", false, "", "", "pair '0.3,': '' is not a number"},
      {"0.3,abc", false, "", "", "pair '0.3,abc': 'abc' is not a number"},
      {"0.3,0x10", false, "", "", "pair '0.3,0x10': '0x10' is not a number"},
      {"0.3, 1.5", false, "", "", "pair '0.3, 1.5': ' 1.5' is not a number"},
      {"+-1,1", false, "", "", "pair '+-1,1': '+-1' is not a number"},
      {"1.5,2", false, "", "", "pair '1.5,2': albedo '1.5' is not between 0 and 1"},
      {"0.3,0", false, "", "", "pair '0.3,0': distance '0' is not above 0"},
  };
  for (const auto& c : cases) {
    // Adds the row's text to the report of a failure inside the loop, since every row fails at the
    // same source lines.
    SCOPED_TRACE(c.text);
    sweep_run r;
    std::string err;
    // An ASSERT, not an EXPECT: with the wrong outcome neither the run nor the message is worth
    // comparing, so the test ends at that row.
    ASSERT_EQ(parse_pair(c.text, r, err), c.ok) << err;
    if (c.ok) {
      EXPECT_EQ(r.albedo, c.albedo);
      EXPECT_EQ(r.distance, c.distance);
      // The default name is built from the typed text and not from the parsed number: '+0.3,1e0'
      // gives 'a+0.3_d1e0', and '1,5' gives 'a1_d5'. Two spellings of one value therefore get two
      // folders.
      EXPECT_EQ(default_name(r), std::string("a") + c.albedo + "_d" + c.distance);
    } else {
      // A pair always holds a comma: the hint that it is no decimal mark.
      std::string expected = c.error;
      // The stored prefix decides which rows get the hint: "pair '0.3,'..." is extended, while
      // "'0.3' is not a pair..." is compared as it stands.
      if (expected.starts_with("pair "))
        expected += " (one comma between them; the decimal mark is a point)";
      EXPECT_EQ(err, expected);
    }
  }
}

// Compares the values as strings, so the number of decimals counts as much as the value: '1.50' in
// a list must stay '1.50', and 0:1:0.25 must begin with '0.00'. The accepted texts come first,
// then the refused ones.
TEST(SweepPlan, ListsKeepTheirTextRangesTheirStepsDecimals) {
  struct {
    const char* text;
    // A range is written with the decimals of its start or its step, whichever has more: 0.05 with
    // step 0.2 gives two, so '0.25' follows '0.05'. An exponent is worked out first: 1e-2 counts
    // as two decimals and 5e1 as none, giving '50'. The stop may be overshot by less than half a
    // step: 0:1.15:0.3 ends at 1.2, which is 0.05 past, but 0:0.94:0.1 ends at 0.9, because 1.0
    // would be 0.06 past with half a step being 0.05. The row with step 1e-18 needs 20 significant
    // digits, more than a double holds.
    std::vector<std::string> values;
  } cases[] = {
      {"0.39,0.72,1,1.52,5.2", {"0.39", "0.72", "1", "1.52", "5.2"}},
      {"1.50", {"1.50"}},
      {"0.1:0.9:0.2", {"0.1", "0.3", "0.5", "0.7", "0.9"}},
      // In decimal, with the start's decimals when it has more than the step.
      {"0.25:2.25:0.5", {"0.25", "0.75", "1.25", "1.75", "2.25"}},
      {"0.05:0.95:0.2", {"0.05", "0.25", "0.45", "0.65", "0.85"}},
      {"0.1:0.3:0.1", {"0.1", "0.2", "0.3"}},
      {"0.7:0.9:0.1", {"0.7", "0.8", "0.9"}},
      // A value less than half a step past the stop is included; half a
      // step past it or more, not.
      {"0:1:0.25", {"0.00", "0.25", "0.50", "0.75", "1.00"}},
      {"0:1:0.4", {"0.0", "0.4", "0.8"}},
      {"0:1.15:0.3", {"0.0", "0.3", "0.6", "0.9", "1.2"}},
      {"0:0.96:0.1", {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"}},
      {"0:0.94:0.1", {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
      {"1:10:3", {"1", "4", "7", "10"}},
      {"5:5:1", {"5"}},
      {"0:0.03:1e-2", {"0.00", "0.01", "0.02", "0.03"}},
      {"-0.2:0.2:0.2", {"-0.2", "0.0", "0.2"}},
      {"1e-3:3e-3:1e-3", {"0.001", "0.002", "0.003"}},
      {"5e1:1.5e2:5e1", {"50", "100", "150"}},
      {"9.999999999999999999:10.000000000000000001:1e-18",
       {"9.999999999999999999", "10.000000000000000000", "10.000000000000000001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> values;
    std::string err;
    // Ends the test when a good text is refused, printing the parser's own reason.
    ASSERT_TRUE(parse_values(c.text, values, err)) << err;
    EXPECT_EQ(values, c.values);
  }
  struct {
    const char* text;
    // nullptr marks a text that must be accepted. The limit on the count is met by 0:1:1e-9, which
    // would make about a thousand million values where 10000 are allowed.
    const char* error;
  } bad[] = {
      {"0.1:0.9", "'0.1:0.9' is not a range START:STOP:STEP"},
      {"0.1:0.9:0.2:1", "'0.1:0.9:0.2:1' is not a range START:STOP:STEP"},
      {"0.1:0.9:0", "range '0.1:0.9:0': the step must be above 0"},
      {"0.1:0.9:-0.2", "range '0.1:0.9:-0.2': the step must be above 0"},
      {"0.9:0.1:0.2", "range '0.9:0.1:0.2': the start is past the stop"},
      {"0:1:inf", "range '0:1:inf': 'inf' is not a number a range can step through"},
      {"0:1:1e-9", "range '0:1:1e-9' has more than 10000 values"},
      {"0.1:x:0.2", "range '0.1:x:0.2': 'x' is not a number"},
      {"0.1,,0.3", "'0.1,,0.3': '' is not a number"},
      {"0,3", nullptr},  // a list of two values: fine
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> values;
    std::string err;
    EXPECT_EQ(parse_values(c.text, values, err), c.error == nullptr);
    // The guard is needed because comparing a std::string with a null pointer is undefined
    // behaviour.
    if (c.error) {
      EXPECT_EQ(err, c.error);
    }
  }
}

// What a run reads as a number is a value; what it cannot mean, refused.
TEST(SweepPlan, ValuesAreWhatARunReadsAndCanMean) {
  struct {
    const char* text;
    // The quantity decides the outcome as much as the text does: 1e-400 is too small for a double
    // and reads as 0, which an albedo may be and a distance may not. Likewise 'inf' is out of
    // range for an albedo and too large for a distance.
    quantity q;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"0.3", quantity::albedo, nullptr},
      {"1", quantity::albedo, nullptr},
      {"-0", quantity::albedo, nullptr},
      {"1e-400", quantity::albedo, nullptr},  // read as 0
      {"3d-1", quantity::albedo, nullptr},
      {".5", quantity::albedo, nullptr},
      {"1.5+3", quantity::distance, nullptr},  // 1500: an exponent by its sign
      {"1e300", quantity::distance, nullptr},
      {"1.5", quantity::albedo, "albedo '1.5' is not between 0 and 1"},
      {"-0.1", quantity::albedo, "albedo '-0.1' is not between 0 and 1"},
      {"inf", quantity::albedo, "albedo 'inf' is not between 0 and 1"},
      {"NaN", quantity::albedo, "albedo 'NaN' is not a number a run can use"},
      {"0", quantity::distance, "distance '0' is not above 0"},
      {"-1", quantity::distance, "distance '-1' is not above 0"},
      {"1e-400", quantity::distance, "distance '1e-400' is not above 0 (a run reads it as 0)"},
      {"1e400", quantity::distance, "distance '1e400' is too large (a run reads it as infinity)"},
      {"+inf", quantity::distance, "distance '+inf' is too large (a run reads it as infinity)"},
      {"+-1", quantity::distance, "'+-1' is not a number"},
      {"1.5.2", quantity::distance, "'1.5.2' is not a number"},
      {"1e", quantity::distance, "'1e' is not a number"},
      {".", quantity::albedo, "'.' is not a number"},
      {"2*0.5", quantity::albedo, "'2*0.5' is not a number"},  // two values to a run
      {"0.3/", quantity::albedo, "'0.3/' is not a number"},
      {"0;3", quantity::albedo, "'0;3' is not a number"},
      {"infinit", quantity::distance, "'infinit' is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string err;
    // A null error doubles as the expected result, so a row cannot claim success and a message at
    // once. The streamed err shows why a value was refused when it should have passed.
    EXPECT_EQ(check_quantity(c.q, c.text, err), c.error == nullptr) << err;
    if (c.error) {
      EXPECT_EQ(err, c.error);
    }
  }
  // A value of any length, as a run reads one; cut short in a message.
  std::string digits = "0." + std::string(300000, '3');
  std::string err;
  // 300002 characters: '0.' and 300000 threes. The value lies between 0 and 1, so length alone
  // must not refuse it.
  EXPECT_TRUE(check_quantity(quantity::albedo, digits, err)) << err;
  EXPECT_FALSE(check_quantity(quantity::distance, "-" + digits, err));
  // The message shows only the beginning of the value but gives its whole length, the minus sign
  // included: 1 + 300002 = 300003.
  EXPECT_EQ(err, "distance '-0.33333333333333333333333333333…' (300003 characters) is not above 0");
}

TEST(SweepPlan, GridsRefuseWhatARunCannotMean) {
  struct {
    quantity q;
    const char* text;
    // nullptr marks an accepted text. '1,5' passes as two distances, while '0,3' fails only
    // because its second value, 3, is no albedo.
    const char* error;
  } cases[] = {
      {quantity::albedo, "0,3",
       "'0,3': albedo '3' is not between 0 and 1 (commas separate the values; the decimal mark "
       "is a point)"},
      {quantity::distance, "1,5", nullptr},  // two distances, 1 and 5 AU
      {quantity::albedo, "0.5:1.5:0.5", "'0.5:1.5:0.5': albedo '1.5' is not between 0 and 1"},
      {quantity::distance, "0:2:1", "'0:2:1': distance '0' is not above 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> values;
    std::string err;
    EXPECT_EQ(parse_quantities(c.q, c.text, values, err), c.error == nullptr) << err;
    if (c.error) {
      EXPECT_EQ(err, c.error);
    }
  }
}

TEST(SweepPlan, AFileOfRunsNamesItsBadLine) {
  std::vector<sweep_run> runs;
  std::string err;
  // Five lines that make three runs: the comment line and the empty one make none. Leading blanks
  // and a tab separate fields as single blanks do, and a '#' after the values ends the line's
  // data.
  ASSERT_TRUE(
      parse_run_file("# planetas\n0.75 0.72 venus\n\n  0.3\t1   # la Tierra\r\n"
                     "0.25 1.52 marte\n",
                     runs, err))
      << err;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].albedo + " " + runs[0].distance + " " + runs[0].name, "0.75 0.72 venus");
  // The brackets make an empty name visible. The parser leaves a missing name empty; check_runs
  // fills in the default one later.
  EXPECT_EQ(runs[1].albedo + " " + runs[1].distance + " [" + runs[1].name + "]", "0.3 1 []");
  EXPECT_EQ(runs[2].name, "marte");
  struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"0.3 1.5\n0,3 1,5\n",
       "line 2: '0,3' is not a number (blanks between the values; the decimal mark is a point)"},
      {"0.3 0 sol\n", "line 1: distance '0' is not above 0"},
      {"1.5 1\n", "line 1: albedo '1.5' is not between 0 and 1"},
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
    // The same err serves every row, so a failure has to replace the earlier message and not add
    // to it.
    EXPECT_FALSE(parse_run_file(c.text, none, err));
    EXPECT_EQ(err, c.error);
  }
}

TEST(SweepPlan, NamesAFolderCanHold) {
  // Near misses of the refused names below: 'console', 'com10', 'lpt', 'nul_1' and 'aux-1'
  // resemble device names without being one, and '.oculto' begins with a dot where only an ending
  // one is refused. The last two byte strings sit just under the surrogate and the past-U+10FFFF
  // rows of the table below, so they pin those limits from the accepted side.
  for (const char* good :
       {"venus", "a0.3_d1.5", "a-0.3_d1e-3", "Júpiter", "run 1", ".oculto", "console", "com10",
        "lpt", "nul_1", "aux-1", "\xF0\x9F\x8C\x8D", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF"}) {
    std::string err;
    EXPECT_TRUE(check_name(good, err)) << good << ": " << err;
  }
  struct {
    // A std::string and not a pointer, because the last row builds its name at run time and a
    // pointer into that temporary would dangle.
    std::string name;
    // A device's name is matched in any case and with any extension, as 'Com1' and 'nul.txt' show,
    // and the sweep's own files in any case too. The order of the checks shows in '..', which is
    // reported for its dots and not for ending in one. The length limit is 255 bytes, so 256
    // letters are one too many.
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
      {"Sweep.SVG", "name 'Sweep.SVG' is one of the sweep's own files"},
      {"CON", "name 'CON' is a device's name on Windows, which no folder may have there"},
      {"nul.txt", "name 'nul.txt' is a device's name on Windows, which no folder may have there"},
      {"Com1", "name 'Com1' is a device's name on Windows, which no folder may have there"},
      {"lpt9.dat", "name 'lpt9.dat' is a device's name on Windows, which no folder may have there"},
      {"COM\xC2\xB9",
       "name 'COM\xC2\xB9' is a device's name on Windows, which no folder may have there"},
      {"conin$", "name 'conin$' is a device's name on Windows, which no folder may have there"},
      // Latin-1, a stray continuation byte, an overlong '/', a surrogate, past U+10FFFF, cut short.
      {"a\xF1o",
       "name 'a\xF1o' is not UTF-8 text, which a folder name must be on Windows and macOS"},
      {"\x80", "name '\x80' is not UTF-8 text, which a folder name must be on Windows and macOS"},
      {"a\xC0\xAF",
       "name 'a\xC0\xAF' is not UTF-8 text, which a folder name must be on Windows and macOS"},
      {"\xED\xA0\x80",
       "name '\xED\xA0\x80' is not UTF-8 text, which a folder name must be on Windows and macOS"},
      {"\xF4\x90\x80\x80",
       "name '\xF4\x90\x80\x80' is not UTF-8 text, which a folder name must be on Windows and "
       "macOS"},
      {"j\xC3", "name 'j\xC3' is not UTF-8 text, which a folder name must be on Windows and macOS"},
      {std::string(256, 'x'),
       "name 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…' (256 characters) is "
       "longer than a folder's name can be (255 bytes)"},
  };
  for (const auto& c : bad) {
    std::string err;
    EXPECT_FALSE(check_name(c.name, err)) << c.name;
    EXPECT_EQ(err, c.error);
  }
}

// Folders that would be one on a disk that ignores case are refused, and a
// run without a name gets its default one.
TEST(SweepPlan, RunsOfOneFolderOnAnyDiskAreRefused) {
  struct {
    // One run is made for each name, and an empty string stands for a run without one.
    std::vector<std::string> names;
    const char* error;
  } cases[] = {
      {{"venus", "tierra", ""}, nullptr},
      {{"a", "b", "a"}, "two runs would share the folder 'a'; give them names of their own"},
      {{"a", "A"},
       "the runs 'a' and 'A' would share one folder on a disk that ignores case (Windows, macOS); "
       "give them names of their own"},
      {{"Júpiter", "JÚPITER"},
       "the runs 'Júpiter' and 'JÚPITER' would share one folder on a disk that ignores case "
       "(Windows, macOS); give them names of their own"},
      {{"Ñandú", "ñANDÚ"},
       "the runs 'Ñandú' and 'ñANDÚ' would share one folder on a disk that ignores case (Windows, "
       "macOS); give them names of their own"},
      {{"Łódź", "łÓDŹ"},
       "the runs 'Łódź' and 'łÓDŹ' would share one folder on a disk that ignores case (Windows, "
       "macOS); give them names of their own"},
      {{"a0.3_d1.5", ""},
       "two runs would share the folder 'a0.3_d1.5'; give them names of their own"},
  };
  std::string err;
  for (const auto& c : cases) {
    std::vector<sweep_run> runs;
    // All the runs get the same two values, so only their names can set them apart. This is also
    // why the last row collides: the empty name becomes 'a0.3_d1.5', which the first run already
    // has.
    for (const std::string& n : c.names) runs.push_back({"0.3", "1.5", n});
    EXPECT_EQ(check_runs(runs, err), c.error == nullptr) << err;
    if (c.error) {
      EXPECT_EQ(err, c.error);
    }
  }
  // Letters composed or decomposed (u, then U+0301, as macOS pastes them)
  // are one name, and one folder: refused as the same name twice.
  {
    // Both spellings look alike on screen but differ in bytes: the first holds one composed
    // letter, the second a plain u and a combining accent.
    std::vector<sweep_run> runs = {{"0.3", "1.5", "júpiter"}, {"0.3", "1.5", "ju\xCC\x81piter"}};
    EXPECT_FALSE(check_runs(runs, err));
    EXPECT_EQ(err, "two runs would share the folder 'júpiter'; give them names of their own");
    runs = {{"0.3", "1.5", "JÚPITER"}, {"0.3", "1.5", "ju\xCC\x81piter"}};
    EXPECT_FALSE(check_runs(runs, err));
    // The second name was typed decomposed but is quoted composed: names are composed first and
    // compared without case afterwards, so both rules can apply to one pair.
    EXPECT_EQ(err,
              "the runs 'JÚPITER' and 'júpiter' would share one folder on a disk that ignores case "
              "(Windows, macOS); give them names of their own");
  }
  // A default name too long for a folder: named runs go in a file.
  std::vector<sweep_run> runs = {{"0." + std::string(300, '3'), "1", ""}};
  // The default name is 'a', the 302 characters of the albedo, then '_d1': 306 bytes against the
  // 255 allowed.
  EXPECT_FALSE(check_runs(runs, err));
  // Looks only for the ending, which tells the user how to get a shorter name; the exact wording
  // of the length error is checked with check_name.
  EXPECT_NE(
      err.find(
          "longer than a folder's name can be (255 bytes); name the run in a file of runs (-f)"),
      std::string::npos)
      << err;
}

// Each name's folder is its name composed (NFC), however its letters were
// typed: from a file of runs or the catalogue's bodies by --cuerpos.
TEST(SweepPlan, FoldersAreNamedInComposedLetters) {
  struct {
    // A hexadecimal escape takes in every hex digit that follows it, so a new row whose accent is
    // followed by a digit or a letter from a to f must split the literal there. The letters used
    // here, such as the p in 'piter', end the escape by themselves.
    const char* typed;
    const char* folder;
  } cases[] = {
      {"ju\xCC\x81piter", "júpiter"},
      {"júpiter", "júpiter"},
      {"pluto\xCC\x81n", "plutón"},
      {"tita\xCC\x81n", "titán"},
      {"JU\xCC\x81PITER", "JÚPITER"},
      {"PLUTO\xCC\x81N", "PLUTÓN"},
      {"TITA\xCC\x81N", "TITÁN"},
      {"N\xCC\x83U", "ÑU"},
      {"pingu\xCC\x88ino", "pingüino"},
      {"garc\xCC\xA7on", "garçon"},
      {"cre\xCC\x80me", "crème"},
      {"ho\xCC\x82tel", "hôtel"},
      // No letter of the table: as typed.
      {"x\xCC\x81", "x\xCC\x81"},
      {"\xCC\x81z", "\xCC\x81z"},
  };
  std::string err;
  for (const auto& c : cases) {
    std::vector<sweep_run> runs = {{"0.3", "1.5", c.typed}};
    ASSERT_TRUE(check_runs(runs, err)) << err;
    // check_runs rewrites the name in place, so the folder's name can be read only after the call.
    // Composing changes no case: 'PLUTÓN' stays in capitals.
    EXPECT_EQ(runs[0].name, c.folder) << c.typed;
  }
  // Bodies named with decomposed letters run in their keys' folders.
  std::vector<sweep_run> runs;
  // Here the folder comes from the catalogue's key and not from the typed text, so capitals are
  // lost as well: the decomposed 'PLUTÓN' runs in 'plutón', and 'Titán:1' in 'titán', without its
  // suffix.
  ASSERT_TRUE(body_runs(builtin_catalogue(), "ju\xCC\x81piter,PLUTO\xCC\x81N,Tita\xCC\x81n:1",
                        false, runs, err))
      << err;
  // The bodies' runs go through the same check as the others, so the names compared below are the
  // final ones.
  ASSERT_TRUE(check_runs(runs, err)) << err;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].name, "júpiter");
  EXPECT_EQ(runs[1].name, "plutón");
  EXPECT_EQ(runs[2].name, "titán");
}

}  // namespace
