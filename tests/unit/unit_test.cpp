// Units and records: the record buffer, the statement checks, OPEN and
// CLOSE, and the reports of output that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <fstream>
#include <string>

#include "error.h"
#include "fbuf.h"
#include "record.h"
#include "runtime_fixture.h"
#include "temp_dir.h"
#include "unit.h"

namespace {

using ::testing::ExitedWithCode;

// Each test calls start() before its first statement; fake.input and fake.tty, where a test uses
// them, are set before that call. Statements are made by hand as parameter blocks and passed to
// the runtime's st_ functions. Those expected to end the program run inside EXPECT_EXIT, in a
// child process, so units opened and faults set there do not reach the parent. Statement line
// numbers (31 for OPEN, 57 for CLOSE, 1 for the write helpers) come back in the reports, which
// shows which statement was blamed.
class UnitTest : public RuntimeTest {
 protected:
  temp_dir dir{"quelmarin-unit"};

  // EXPECT_EXIT matches what the child puts on its real standard error, so the reports have to get
  // through to it.
  UnitTest() { fake.pass_stderr = true; }

  std::string path(const std::string& name) const { return dir.file(name); }
  std::string contents(const std::string& name) const { return dir.contents(name); }

  // The report of a death test that names the file `name` of this test's
  // directory between `before` and `after`. A POSIX death test's child is a
  // fork, in this very directory. On Windows it is a new run of this program
  // whose fixture made a directory of its own, named as this one but for the
  // process and count at its end.
  std::string report_naming(const std::string& before, const std::string& name,
                            const std::string& after) const {
#ifdef _WIN32
    // For a directory ending in "quelmarin-unit.1234.5", count is the index of the last dot and
    // the second search finds the dot before 1234. The stem thus ends in "quelmarin-unit.", and
    // the two numbers are matched by pattern instead of by value.
    const std::string own = dir.str();
    const size_t count = own.find_last_of('.');
    const std::string stem = own.substr(0, own.find_last_of('.', count - 1) + 1);
    // Cutting own.size() characters off the path leaves the separator and the file's name, which
    // are the same in the child's directory.
    return "^" + escaped(before + stem) + "\\d+\\.\\d+" +
           escaped(path(name).substr(own.size()) + after) + "$";
#else
    return exactly(before + path(name) + after);
#endif
  }

  // The block points into the caller's strings and carries their lengths, so both must live until
  // st_open returns. The flags tell the runtime which optional items the statement has.
  void open_unit(int32_t unit, const std::string& file, const char* status = "unknown",
                 int32_t line = 31) {
    st_parameter_open op{};
    op.common.flags = IOPARM_OPEN_HAS_FILE | IOPARM_OPEN_HAS_STATUS;
    op.common.unit = unit;
    op.common.filename = "test";
    op.common.line = line;
    op.file = file.data();
    op.file_len = static_cast<int32_t>(file.size());
    op.status = status;
    // Trailing blanks count in the length: "NEW  " is passed as five characters, and the runtime
    // has to disregard the padding.
    op.status_len = static_cast<int32_t>(std::strlen(status));
    st_open(&op);
  }

  // A null status leaves the flag clear, which is a CLOSE without STATUS, not one with an empty
  // STATUS.
  void close_unit_stmt(int32_t unit, int32_t line = 57, const char* status = nullptr) {
    st_parameter_close cl{};
    if (status != nullptr) {
      cl.common.flags = IOPARM_CLOSE_HAS_STATUS;
      cl.status = status;
      cl.status_len = static_cast<int32_t>(std::strlen(status));
    }
    cl.common.unit = unit;
    cl.common.filename = "test";
    cl.common.line = line;
    st_close(&cl);
  }

  // The unit must be connected, since the result of find_unit is used unchecked, and its stream
  // must be a unix_stream for the cast to hold.
  static int fd_of(int32_t unit) { return reinterpret_cast<unix_stream*>(find_unit(unit)->s)->fd; }

  // Every later call of the kind fails; writes only on fd (never the report itself).
  void fail_from_now(call_kind k, int err, int fd = 1) {
    // The count is far above the calls a test makes, so later attempts, such as a flush at exit,
    // fail as well. For kinds other than CALL_WRITE the fd argument is ignored and -1 is passed.
    fake.fail_next({.kind = k, .count = 1000000, .err = err, .fd = k == CALL_WRITE ? fd : -1});
  }
};

// --- the record buffer ---

TEST_F(UnitTest, RecordBufferGrowsByMultiplesOfItsCapacity) {
  start();
  io_unit* u = find_unit(6);
  ASSERT_EQ(u->fbuf->len, 512u);
  // 600 / 512 + 1 = 2 capacities, hence 1024. The next request starts at position 600, so 2000
  // more bytes need room for 2600.
  ASSERT_NE(fbuf_alloc(u->fbuf, 600), nullptr);
  EXPECT_EQ(u->fbuf->len, 1024u);
  ASSERT_NE(fbuf_alloc(u->fbuf, 2000), nullptr);
  EXPECT_EQ(u->fbuf->len, 3072u);  // 512 * (2600 / 512 + 1)
  EXPECT_EQ(u->fbuf->act, 2600u);
  // The last argument picks the origin: 0 the start, 1 the current position, 2 the end of the
  // data. From 10, a step of 2591 gives 2601, one past the 2600 bytes there, while 2600 itself is
  // allowed. Origin 3 does not exist.
  EXPECT_EQ(fbuf_seek(u->fbuf, 10, 0), 10);
  EXPECT_EQ(fbuf_seek(u->fbuf, 2591, 1), -1);  // beyond what is there
  EXPECT_EQ(fbuf_seek(u->fbuf, 0, 3), -1);
  EXPECT_EQ(fbuf_seek(u->fbuf, 0, 2), 2600);
  fake.fail_next({.kind = CALL_MALLOC});
  EXPECT_EQ(fbuf_alloc(u->fbuf, 10000), nullptr);  // refused: nothing changes
  EXPECT_EQ(u->fbuf->len, 3072u);
  EXPECT_EQ(u->fbuf->pos, 2600u);
  // The 2600 reserved bytes were never filled in, so the position goes back to 0 before the flush.
  fbuf_seek(u->fbuf, 0, 0);
  fbuf_flush(u->fbuf, u->s, WRITING);
}

TEST_F(UnitTest, ReadAheadStaysBufferedAndIsReportedByReset) {
  fake.input = "abc\ndef\n";
  start();
  io_unit* u = find_unit(5);
  EXPECT_EQ(fbuf_getc(u->fbuf, u->s), 'a');
  EXPECT_EQ(fbuf_getc(u->fbuf, u->s), 'b');
  fbuf_flush(u->fbuf, u->s, READING);  // keeps "c\ndef\n" for later
  EXPECT_EQ(u->fbuf->pos, 0u);
  EXPECT_EQ(fbuf_getc(u->fbuf, u->s), 'c');
  // Of the 8 input characters, a, b and c are consumed. The 5 left, "\ndef\n", were read ahead,
  // and the negative result is the distance back to the reader's place.
  EXPECT_EQ(fbuf_reset(u->fbuf, u->s, READING), -5);
  EXPECT_EQ(u->fbuf->act, 0u);
}

TEST_F(UnitTest, ConsumedInputDoesNotAccumulate) {
  // 1048576 blanks and a line end pass through a 512-byte buffer with no flush by the test, so
  // fbuf_getc has to reuse the room of consumed characters itself.
  fake.input = std::string(1 << 20, ' ') + "\n";
  start();
  io_unit* u = find_unit(5);
  int c, n = 0;
  while ((c = fbuf_getc(u->fbuf, u->s)) != -1) ++n;
  EXPECT_EQ(n, (1 << 20) + 1);
  EXPECT_EQ(u->fbuf->len, 512u);  // never grew past its first capacity
}

// The buffer layer does no line-end translation: the carriage return is handed on, and dealing
// with it is left to the reader.
TEST_F(UnitTest, CrLfAndLfBothReachTheReader) {
  fake.input = "1\r\n2\n";
  start();
  io_unit* u = find_unit(5);
  std::string got;
  for (int c; (c = fbuf_getc(u->fbuf, u->s)) != -1;) got += static_cast<char>(c);
  EXPECT_EQ(got, "1\r\n2\n");
}

// --- statements against the unit's action and number ---

TEST_F(UnitTest, StatementAgainstTheUnitsActionFails) {
  start();
  EXPECT_EXIT(
      {
        st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT, 3);
        st_read(&dt);
      },
      ExitedWithCode(2),
      exactly("At line 3 of file test (unit = 6, file = 'stdout')\n"
              "quelmarin runtime error: Cannot read from file opened for WRITE\n"));
  EXPECT_EXIT(write_texts(5, {"x"}), ExitedWithCode(2),
              exactly("At line 1 of file test (unit = 5, file = 'stdin')\n"
                      "quelmarin runtime error: Cannot write to file opened for READ\n"));
  // No unit belongs to -2, so the location line has neither a unit nor a file part.
  EXPECT_EXIT(write_texts(-2, {"x"}), ExitedWithCode(2),
              exactly("At line 1 of file test\n"
                      "quelmarin runtime error: Bad unit number in OPEN statement\n"));
}

TEST_F(UnitTest, ConsoleRecordsHaveNoPracticalLimitButFilesDo) {
  start();
  st_parameter_dt dt = make_dt(6, IOPARM_DT_LIST_FORMAT);
  st_write(&dt);
  // With 3 bytes left, a block of 10 does not fit. The console starts again from 1073741824 and
  // takes off the 10; the file on unit 1, put in the same state, ends with "End of record".
  dt.u.current_unit->bytes_left = 3;
  EXPECT_NE(write_block(&dt, 10), nullptr);
  EXPECT_EQ(dt.u.current_unit->bytes_left, 1073741824 - 10);
  st_write_done(&dt);

  open_unit(1, path("f"));
  EXPECT_EXIT(
      {
        st_parameter_dt d = make_dt(1, IOPARM_DT_LIST_FORMAT, 33);
        st_write(&d);
        d.u.current_unit->bytes_left = 3;
        write_block(&d, 10);
      },
      ExitedWithCode(2),
      report_naming("At line 33 of file test (unit = 1, file = '", "f",
                    "')\nquelmarin runtime error: End of record\n"));
}

// --- OPEN and CLOSE ---

TEST_F(UnitTest, OpenCreatesAnEmptyFileAtItsEnd) {
  start();
  open_unit(1, path("new.dat"));
  io_unit* u = find_unit(1);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->endfile, AT_ENDFILE);
  EXPECT_EQ(u->flags.action, ACTION_READWRITE);
  EXPECT_EQ(u->flags.sign, SIGN_PROCDEFINED);
  EXPECT_EQ(u->flags.delim, DELIM_NONE);
  // The default record length is the largest 32-bit signed integer.
  EXPECT_EQ(u->recl, 2147483647);
  EXPECT_EQ(u->fbuf->len, 512u);
  EXPECT_EQ(access(path("new.dat").c_str(), F_OK), 0);
  close_unit_stmt(1);
  EXPECT_EQ(find_unit(1), nullptr);
  close_unit_stmt(1);  // not connected: nothing happens
  EXPECT_EQ(errors(), "");
}

// STATUS "delete" removes the file once its unit is closed, through the
// platform table; "keep" and no STATUS leave it.
TEST_F(UnitTest, CloseKeepsOrDeletesTheFile) {
  start();
  // The cast gives the list's elements one type, which a bare nullptr would prevent. The
  // upper-case, blank-padded "DELETE  " checks that STATUS is compared without regard to case or
  // padding.
  for (const char* status : {"keep", "DELETE  ", static_cast<const char*>(nullptr)}) {
    open_unit(1, path("k.dat"));
    write_texts(1, {"record"});
    close_unit_stmt(1, 57, status);
    const bool deleted = status != nullptr && status[0] == 'D';
    EXPECT_EQ(access(path("k.dat").c_str(), F_OK) == 0, !deleted) << (status ? status : "none");
    // The first round leaves k.dat behind, so the second reopens an existing file before deleting
    // it and the third has to create it anew.
    if (!deleted) {
      EXPECT_EQ(contents("k.dat"), " record\r\n");
    }
  }
  EXPECT_EQ(errors(), "");
}

// The default name "fort.7" is relative, so the test moves into its own directory for the write
// and the close, then goes back.
TEST_F(UnitTest, UnitNeverOpenedIsConnectedToItsDefaultFile) {
  start();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.str().c_str()), 0);
  write_texts(7, {"implicit"});
  close_unit_stmt(7);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(contents("fort.7"), " implicit\r\n");
}

// OPEN leaves the old 100000 bytes alone; the first write cuts them and moves the unit to
// AT_ENDFILE, so the second record is appended instead of cutting again. The first check reads the
// file while it is still connected, so that record must have arrived without a CLOSE.
TEST_F(UnitTest, FirstWriteCutsAnExistingFile) {
  std::ofstream(path("old.dat")) << std::string(100000, 'x');
  start();
  open_unit(1, path("old.dat"));
  EXPECT_EQ(find_unit(1)->endfile, NO_ENDFILE);
  write_texts(1, {"first"});
  EXPECT_EQ(find_unit(1)->endfile, AT_ENDFILE);
  EXPECT_EQ(contents("old.dat"), " first\r\n");
  write_texts(1, {"second"});
  close_unit_stmt(1);
  EXPECT_EQ(contents("old.dat"), " first\r\n second\r\n");
}

TEST_F(UnitTest, FailedCutIsReported) {
  std::ofstream(path("old.dat")) << "old";
  start();
  open_unit(1, path("old.dat"));
  EXPECT_EXIT(
      {
        fail_from_now(CALL_CHSIZE, EIO);
        st_parameter_dt dt = make_dt(1, IOPARM_DT_LIST_FORMAT, 32);
        st_write(&dt);
        transfer_character(&dt, "x", 1);
        st_write_done(&dt);
      },
      ExitedWithCode(2),
      report_naming("At line 32 of file test (unit = 1, file = '", "old.dat",
                    "')\nquelmarin runtime error: Input/output error\n"));
}

TEST_F(UnitTest, OpenFailuresNameTheFile) {
  start();
  const std::string long_name(259, 'n');
  EXPECT_EXIT(open_unit(1, long_name), ExitedWithCode(2),
              exactly("At line 31 of file test (unit = 1, file = '')\n"
                      "quelmarin runtime error: File '" +
                      long_name + "' does not exist\n"));
  // A bad STATUS is reported with no file part at all, unlike the other failures here, which show
  // an empty file name.
  EXPECT_EXIT(open_unit(1, path("x"), "sometimes"), ExitedWithCode(2),
              exactly("At line 31 of file test (unit = 1)\n"
                      "quelmarin runtime error: Bad STATUS parameter in OPEN statement\n"));
  std::ofstream(path("exists")) << "x";
  EXPECT_EXIT(open_unit(1, path("exists"), "NEW  "), ExitedWithCode(2),
              report_naming("At line 31 of file test (unit = 1, file = '')\n"
                            "quelmarin runtime error: File '",
                            "exists", "' already exists\n"));
  EXPECT_EXIT(
      {
        fail_from_now(CALL_OPEN, EACCES);
        open_unit(1, path("denied"));
      },
      ExitedWithCode(2),
      report_naming("At line 31 of file test (unit = 1, file = '')\n"
                    "quelmarin runtime error: Permission denied trying to open file '",
                    "denied", "'\n"));
  // EROFS on the first attempt makes OPEN try again with less access. The second attempt's EMFILE
  // is what gets reported, as the bare system message without the file's name.
  EXPECT_EXIT(
      {
        // Read-write refused, then reading fails otherwise.
        fake.fail_next({.kind = CALL_OPEN, .err = EROFS});
        fake.fail_next({.kind = CALL_OPEN, .at = 2, .count = 1000000, .err = EMFILE});
        open_unit(1, path("many"));
      },
      ExitedWithCode(2),
      exactly("At line 31 of file test (unit = 1, file = '')\n"
              "quelmarin runtime error: Too many open files\n"));
}

// Trailing blanks are not part of a file name, so the padded path still counts as the file on unit
// 1.
TEST_F(UnitTest, SameFileOnTwoUnitsIsRefused) {
  start();
  open_unit(1, path("shared"));
  EXPECT_EXIT(open_unit(2, path("shared") + "   "), ExitedWithCode(2),
              exactly("At line 31 of file test (unit = 2, file = '')\n"
                      "quelmarin runtime error: File already opened in another unit\n"));
}

// --- output that cannot be written ---

TEST_F(UnitTest, FullDiskWhileRecordsAreWrittenIsReported) {
  start();
  open_unit(1, path("full.dat"));
  EXPECT_EXIT(
      {
        fail_from_now(CALL_WRITE, ENOSPC, fd_of(1));
        for (int i = 0; i < 200; ++i) write_formatted(1, "(4e20.10)", {1.0, 2.0, 3.0, 4.0});
      },
      ExitedWithCode(2),
      report_naming("At line 1 of file test (unit = 1, file = '", "full.dat",
                    "')\nquelmarin runtime error: No space left on device\n"));
}

TEST_F(UnitTest, FailingCloseIsReportedOnce) {
  start();
  open_unit(1, path("c.dat"));
  write_texts(1, {"kept in the buffer"});
  EXPECT_EXIT(
      {
        fail_from_now(CALL_WRITE, ENOSPC, fd_of(1));
        close_unit_stmt(1);
      },
      ExitedWithCode(2),
      report_naming("At line 57 of file test (unit = 1, file = '", "c.dat",
                    "')\nquelmarin runtime error: No space left on device\n"));
}

// Here the data can be written and just closing the descriptor fails; that error must be reported
// too.
TEST_F(UnitTest, CloseWhoseDescriptorFailsIsReported) {
  start();
  open_unit(1, path("e.dat"));
  write_texts(1, {"written out"});
  EXPECT_EXIT(
      {
        fail_from_now(CALL_CLOSE, EIO);
        close_unit_stmt(1);
      },
      ExitedWithCode(2),
      report_naming("At line 57 of file test (unit = 1, file = '", "e.dat",
                    "')\nquelmarin runtime error: Input/output error\n"));
}

// On a terminal the record goes out at its end, so the failure belongs to the WRITE and ends with
// status 2.
TEST_F(UnitTest, TerminalThatRefusesARecordIsReported) {
  fake.tty[1] = true;
  start();
  EXPECT_EXIT(
      {
        fail_from_now(CALL_WRITE, EIO);
        write_texts(6, {"hello"});
      },
      ExitedWithCode(2),
      exactly("At line 1 of file test (unit = 6, file = 'stdout')\n"
              "quelmarin runtime error: Input/output error\n"));
}

// Without a terminal the record waits in the buffer until the program stops. No statement is left
// to blame, so the report has no location and the status is 1.
TEST_F(UnitTest, ConsoleLostAtExitIsAnOperatingSystemError) {
  start();
  write_texts(6, {"buffered until exit"});
  EXPECT_EXIT(
      {
        fail_from_now(CALL_WRITE, ENOSPC);
        stop_numeric(-1);
      },
      ExitedWithCode(1),
      exactly("Operating system error: No space left on device\n"
              "Cannot write to file 'stdout'\n"));
}

// The console failure at exit would give status 1 by itself, but the CLOSE report came first and
// its status 2 must stand, with both messages shown in that order.
TEST_F(UnitTest, ExitAfterAReportKeepsItsStatus) {
  start();
  open_unit(1, path("d.dat"));
  write_texts(6, {"buffered until exit"});
  write_texts(1, {"buffered too"});
  EXPECT_EXIT(
      {
        // the console and the file, not the report
        fail_from_now(CALL_WRITE, ENOSPC, 1);
        fail_from_now(CALL_WRITE, ENOSPC, fd_of(1));
        close_unit_stmt(1);  // reported here; not again at exit
      },
      ExitedWithCode(2),
      report_naming("At line 57 of file test (unit = 1, file = '", "d.dat",
                    "')\nquelmarin runtime error: No space left on device\n"
                    "Operating system error: No space left on device\n"
                    "Cannot write to file 'stdout'\n"));
}

}  // namespace
