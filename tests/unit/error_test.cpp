// The error path: report texts, the outcome bits, exit statuses, and the
// reports of output that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "error.h"
#include "fbuf.h"
#include "runtime_fixture.h"
#include "runtime_options.h"
#include "unit.h"

namespace {

using ::testing::ExitedWithCode;

// Checks what a failing statement leaves behind: the text for a code, the bits and values stored
// in the caller's block, the lines sent to stderr and the exit status. Where the block asks for a
// status, generate_error throws handled_outcome and the test goes on; where the process must end,
// EXPECT_EXIT runs the call in a child, so the parent's units and blocks stay usable. Tests on the
// fixture call start() before they use the runtime. The last two tests do without the fixture and
// check the global options and the units that init() connects.
TEST(TranslateError, EveryCodeHasItsText) {
  const struct {
    int32_t code;
    const char* text;
  } table[] = {
      {LIBERROR_FIRST, "Unknown error code"},
      {LIBERROR_EOR, "End of record"},
      {LIBERROR_END, "End of file"},
      {LIBERROR_OK, "Successful return"},
      {LIBERROR_OS, "Operating system error"},
      {LIBERROR_OPTION_CONFLICT, "Conflicting statement options"},
      {LIBERROR_BAD_OPTION, "Bad statement option"},
      {LIBERROR_MISSING_OPTION, "Missing statement option"},
      {LIBERROR_ALREADY_OPEN, "File already opened in another unit"},
      {LIBERROR_BAD_UNIT, "Unattached unit"},
      {LIBERROR_FORMAT, "FORMAT error"},
      {LIBERROR_BAD_ACTION, "Incorrect ACTION specified"},
      {LIBERROR_ENDFILE, "Read past ENDFILE record"},
      {LIBERROR_BAD_US, "Corrupt unformatted sequential file"},
      {LIBERROR_READ_VALUE, "Bad value during read"},
      {LIBERROR_READ_OVERFLOW, "Numeric overflow on read"},
      {LIBERROR_INTERNAL, "Internal error in run-time library"},
      {LIBERROR_INTERNAL_UNIT, "Internal unit I/O error"},
      {LIBERROR_ALLOCATION, "Unknown error code"},
      {LIBERROR_DIRECT_EOR, "Write exceeds length of DIRECT access record"},
      {LIBERROR_SHORT_RECORD, "I/O past end of record on unformatted file"},
      {LIBERROR_CORRUPT_FILE, "Unformatted file structure has been corrupted"},
      {LIBERROR_LAST, "Unknown error code"},
      {42, "Unknown error code"},
  };
  // The rows above name their codes symbolically, so they would still pass if the codes were
  // renumbered. These numbers are pinned because a code can end up in the program's IOSTAT
  // variable.
  EXPECT_EQ(LIBERROR_OS, 5000);
  EXPECT_EQ(LIBERROR_READ_VALUE, 5010);
  EXPECT_EQ(LIBERROR_CORRUPT_FILE, 5017);
  for (const auto& row : table) EXPECT_STREQ(translate_error(row.code), row.text) << row.code;
}

class ErrorTest : public RuntimeTest {
 protected:
  // EXPECT_EXIT matches what the child writes to its real stderr, so text that is only collected
  // in errors() would not be seen.
  ErrorTest() { fake.pass_stderr = true; }
};

// A handled outcome is recorded in the block and thrown to the statement's
// entry (which returns to the program), the report left unmade.
TEST_F(ErrorTest, HandledErrorSetsTheOutcomeAndTravelsToTheEntry) {
  start();
  int32_t iostat = 0;
  char msg[20];
  st_parameter_common c{};
  c.flags = IOPARM_HAS_IOSTAT | IOPARM_HAS_IOMSG;
  c.iostat = &iostat;
  c.iomsg = msg;
  c.iomsg_len = sizeof msg;
  EXPECT_THROW(generate_error(&c, LIBERROR_END, nullptr), handled_outcome);
  EXPECT_EQ(c.flags & IOPARM_LIBRETURN_MASK, IOPARM_LIBRETURN_END);
  EXPECT_EQ(iostat, LIBERROR_END);
  // The message is padded with blanks to the full 20 bytes, 11 of text and 9 blanks, with no
  // terminator, so the string is built from the length.
  EXPECT_EQ(std::string(msg, sizeof msg), "End of file         ");
  // The block still holds the END outcome from the call before. An error replaces it, whereas the
  // EOR that follows must leave both the ERROR bits and iostat as they are.
  EXPECT_THROW(generate_error(&c, LIBERROR_BAD_OPTION, "first"), handled_outcome);
  EXPECT_EQ(c.flags & IOPARM_LIBRETURN_MASK, IOPARM_LIBRETURN_ERROR);
  // A first error is never masked by a later one.
  EXPECT_THROW(generate_error(&c, LIBERROR_EOR, "second"), handled_outcome);
  EXPECT_EQ(c.flags & IOPARM_LIBRETURN_MASK, IOPARM_LIBRETURN_ERROR);
  EXPECT_EQ(iostat, LIBERROR_BAD_OPTION);
  errno = ENOSPC;
  // A fresh block is needed, since c already holds an error and would keep its old iostat.
  st_parameter_common o{};
  o.flags = IOPARM_HAS_IOSTAT;
  o.iostat = &iostat;
  EXPECT_THROW(generate_error(&o, LIBERROR_OS, nullptr), handled_outcome);
  EXPECT_EQ(iostat, ENOSPC);  // the system's own error number
  EXPECT_EQ(errors(), "");
}

struct locus_case {
  const char* name;
  int32_t unit;
  const char* expected;
};

// Only a positive unit number is printed, and the file name is added only when that unit is
// connected.
TEST_F(ErrorTest, LocusLineNamesTheUnitAndItsFile) {
  const locus_case cases[] = {
      {"connected unit", 5, "At line 7 of file src (unit = 5, file = 'stdin')\n"},
      {"no such unit", 9, "At line 7 of file src (unit = 9)\n"},
      {"unit 0", 0, "At line 7 of file src\n"},
      {"negative unit", -3, "At line 7 of file src\n"},
  };
  start();
  for (const locus_case& c : cases) {
    SCOPED_TRACE(c.name);
    st_parameter_common cmp{};
    cmp.unit = c.unit;
    cmp.filename = "src";
    cmp.line = 7;
    // The captured text accumulates, so it is emptied before each case to compare one line alone.
    errors().clear();
    show_locus(&cmp);
    EXPECT_EQ(errors(), c.expected);
  }
  // Without a source file name no line is written at all, even though unit 5 is connected.
  st_parameter_common nofile{};
  nofile.unit = 5;
  errors().clear();
  show_locus(&nofile);
  EXPECT_EQ(errors(), "");
}

TEST_F(ErrorTest, StatementErrorReportsAndExitsWithTwo) {
  start();
  // No flag asks for a status here, so the error is reported and ends the process with 2.
  st_parameter_common c{};
  c.unit = 6;
  c.filename = "quelmarinlog";
  c.line = 28;
  EXPECT_EXIT(generate_error(&c, LIBERROR_EOR, nullptr), ExitedWithCode(2),
              exactly("At line 28 of file quelmarinlog (unit = 6, file = 'stdout')\n"
                      "quelmarin runtime error: End of record\n"));
  // For LIBERROR_OS the report takes its text from errno, not the fixed "Operating system error"
  // of the table.
  errno = ENOSPC;
  EXPECT_EXIT(generate_error(&c, LIBERROR_OS, nullptr), ExitedWithCode(2),
              exactly("At line 28 of file quelmarinlog (unit = 6, file = 'stdout')\n"
                      "quelmarin runtime error: No space left on device\n"));
}

TEST_F(ErrorTest, SystemInternalAndRecursiveFailures) {
  start();
  errno = ENOMEM;  // the system's text: "Cannot allocate memory", "Not enough space" (msvcrt)
  EXPECT_EXIT(os_error("Memory allocation failed"), ExitedWithCode(1),
              exactly("Operating system error: " + std::string(std::strerror(ENOMEM)) +
                      "\nMemory allocation failed\n"));
  // With a null block there is no statement to locate, so the report has no locus line.
  EXPECT_EXIT(internal_error(nullptr, "insert(): Duplicate key found!"), ExitedWithCode(3),
              exactly("Internal Error: insert(): Duplicate key found!\n"));
  // The explicit check stands for a report already under way. The os_error after it must then end
  // with 4 and print nothing, instead of starting a second report.
  EXPECT_EXIT(
      {
        recursion_check();
        os_error("never printed");
      },
      ExitedWithCode(4), exactly(""));
}

TEST_F(ErrorTest, MemoryForTheLocusLineFailingEndsWithFour) {
  start();
  st_parameter_common c{};
  c.unit = 5;
  c.filename = "quelmarinlog";
  c.line = 21;
  // The failure is armed just before the call, so it hits the allocation made for the locus line.
  // Status 4 replaces the usual 2, and not even part of the report appears.
  fake.fail_next({.kind = CALL_MALLOC});
  EXPECT_EXIT(generate_error(&c, LIBERROR_END, nullptr), ExitedWithCode(4), exactly(""));
}

TEST_F(ErrorTest, StopStatement) {
  start();
  // A code of -1 ends quietly with success, while 3 is both printed and used as the exit status.
  EXPECT_EXIT(stop_numeric(-1), ExitedWithCode(0), exactly(""));
  EXPECT_EXIT(stop_numeric(3), ExitedWithCode(3), exactly("STOP 3\n"));
}

TEST_F(ErrorTest, LongPieceIsCutTo2047Characters) {
  fake.pass_stderr = false;
  start();
  std::string long_text(3000, 'x');
  errors().clear();
  st_printf("%s", long_text.c_str());
  EXPECT_EQ(errors().size(), 2047u);
}

TEST(SetOptions, StoresOnlyTheCountGiven) {
  // compile_options is global, so it is saved here and put back at the end to keep other tests
  // unaffected.
  const compile_options_t saved = compile_options;
  compile_options = compile_options_t{};
  const int32_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The values start at 1, so a stored option can be told from the 0 left by the reset.
  set_options(3, values);
  EXPECT_EQ(compile_options.warn_std, 1);
  EXPECT_EQ(compile_options.allow_std, 2);
  EXPECT_EQ(compile_options.pedantic, 3);
  EXPECT_EQ(compile_options.dump_core, 0);
  EXPECT_EQ(compile_options.sign_zero, 0);
  set_options(9, values);  // the ninth is ignored
  EXPECT_EQ(compile_options.dump_core, 4);
  EXPECT_EQ(compile_options.backtrace, 5);
  EXPECT_EQ(compile_options.sign_zero, 6);
  EXPECT_EQ(compile_options.bounds_check, 7);
  EXPECT_EQ(compile_options.range_check, 8);
  EXPECT_EQ(compile_options.convert, 0);
  // A count of 0 stores nothing: warn_std keeps its 1.
  set_options(0, values);
  EXPECT_EQ(compile_options.warn_std, 1);
  compile_options = saved;
}

TEST(StartUp, OptionsTakeTheirFixedValues) {
  fake_platform fake;
  // The fake platform must be in place before init(), which connects the standard units.
  fake_platform_scope scope(fake);
  init();
  EXPECT_EQ(options.stdin_unit, 5);
  EXPECT_EQ(options.stdout_unit, 6);
  EXPECT_EQ(options.stderr_unit, 0);
  EXPECT_EQ(options.locus, 1);
  EXPECT_EQ(options.separator_len, 1);
  EXPECT_STREQ(options.separator, " ");
  EXPECT_EQ(options.default_recl, 1073741824);
  EXPECT_EQ(options.dump_core, -1);
  EXPECT_EQ(options.backtrace, -1);
  EXPECT_EQ(compile_options.warn_std, 68);
  EXPECT_EQ(compile_options.allow_std, 255);
  EXPECT_EQ(compile_options.sign_zero, 1);
  EXPECT_EQ(compile_options.range_check, 1);
  EXPECT_EQ(max_offset, 2147483647);
  io_unit* in = find_unit(5);
  io_unit* out = find_unit(6);
  io_unit* err = find_unit(0);
  // Stops the test here if a unit is missing, because the checks below dereference all three.
  ASSERT_TRUE(in && out && err);
  EXPECT_EQ(in->flags.action, ACTION_READ);
  EXPECT_EQ(in->endfile, NO_ENDFILE);
  EXPECT_EQ(out->flags.action, ACTION_WRITE);
  // The output units start out positioned at their end, unlike the input unit.
  EXPECT_EQ(out->endfile, AT_ENDFILE);
  EXPECT_EQ(err->endfile, AT_ENDFILE);
  EXPECT_EQ(out->flags.sign, SIGN_SUPPRESS);
  EXPECT_EQ(out->flags.delim, DELIM_NONE);
  EXPECT_EQ(out->recl, 1073741824);
  EXPECT_EQ(in->fbuf->len, 512u);
  EXPECT_EQ(err->fbuf->len, 256u);
  EXPECT_EQ(std::string(out->file, out->file_len), "stdout");
  EXPECT_EQ(find_unit(1), nullptr);
  // The units are closed while the fake platform is still installed; it goes away when the test
  // returns.
  close_units();
}

}  // namespace
