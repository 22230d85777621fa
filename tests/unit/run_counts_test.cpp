// Whole runs of the main routine over the fake platform, in a child process,
// counting what reaches each descriptor: buffering is decided by counts of
// system calls, not by timing. The data file is kept in memory.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "main_routine.h"
#include "runtime.h"
#include "thermal.h"

namespace {

fake_platform* run_fake;
bool (*run_check)(const fake_platform&, std::string&);

// Runs at exit, after the main routine has stopped: close the units as the
// runtime's own cleanup would (it runs later and then finds nothing), check,
// and end the child with the verdict.
void verdict_at_exit() {
  cleanup();
  std::string why;
  bool ok = run_check(*run_fake, why);
  if (!ok) {
    why += "\n";
    (void)!::write(2, why.data(), why.size());
  }
  _exit(ok ? 0 : 1);
}

// In a child: the fake standard descriptors and data file, one run.
[[noreturn]] void run_program(fake_platform& fake,
                              bool (*check)(const fake_platform&, std::string&)) {
  fake.files_in_memory = true;
  run_fake = &fake;
  run_check = check;
  std::atexit(verdict_at_exit);
  fake_platform_scope scope(fake);
  init();
  thermal_spectrum_main();
  _exit(4);  // the main routine ends with the stop statement
}

std::string sizes(const std::vector<size_t>& v) {
  std::string s;
  for (size_t n : v) s += std::to_string(n) + " ";
  return s;
}

TEST(RunCounts, DataFileTakesElevenWrites) {
  EXPECT_EXIT(
      {
        fake_platform fake;
        fake.input = "0.3,1.5\n";
        run_program(fake, [](const fake_platform& f, std::string& why) {
          std::vector<size_t> want{8117};
          for (int i = 0; i < 9; ++i) want.push_back(8118);
          want.push_back(984);
          why = "data file writes: " + sizes(f.file_write_sizes) +
                "locks: " + std::to_string(f.calls[CALL_LOCK]);
          // One lock, and it changes nothing of the writes.
          return f.file_write_sizes == want && f.calls[CALL_LOCK] == 1;
        });
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunCounts, RedirectedConsoleIsWrittenOnceAtExit) {
  EXPECT_EXIT(
      {
        fake_platform fake;
        fake.input = "0.3,1.5\n";
        run_program(fake, [](const fake_platform& f, std::string& why) {
          why = "stdout writes: " + sizes(f.write_sizes[1]) +
                "stdin reads: " + sizes(f.read_requests);
          // The last write of the run is the console's, after the data file.
          return f.write_sizes[1].size() == 1 && f.write_sizes[1][0] == f.out[1].size() &&
                 f.write_log.back().first == 1 && !f.read_requests.empty() &&
                 f.read_requests[0] == 8192 && f.out[2].empty();
        });
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunCounts, TerminalGetsOneWritePerRecord) {
  EXPECT_EXIT(
      {
        fake_platform fake;
        fake.input = "0.3\n1.5\n";
        fake.input_lines = true;
        fake.tty[0] = fake.tty[1] = true;
        run_program(fake, [](const fake_platform& f, std::string& why) {
          // " Curso ...\r\n" is 38 bytes, three blanks and CR LF 5, ...
          std::vector<size_t> want{38, 5, 47, 39, 5, 56, 5, 56, 54};
          why = "terminal writes: " + sizes(f.write_sizes[1]);
          // A terminal read asks for 80 bytes and gets one line.
          return f.write_sizes[1] == want && f.read_requests.size() >= 2 &&
                 f.read_requests[0] == 80;
        });
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunCounts, ReportComesBeforeBufferedConsoleOutput) {
  EXPECT_EXIT(
      {
        fake_platform fake;  // empty input: end of file at the read
        run_program(fake, [](const fake_platform& f, std::string& why) {
          why = "stderr: " + f.out[2];
          return f.write_log.size() == 3 && f.write_log[0].first == 2 &&
                 f.write_log[1].first == 2 && f.write_log[2].first == 1 &&
                 f.out[2] ==
                     "At line 21 of file quelmarinlog (unit = 5, file = 'stdin')\n"
                     "quelmarin runtime error: End of file\n";
        });
      },
      ::testing::ExitedWithCode(0), "");
}

// A console window of this run alone (a double click) is held open at exit
// by one more line, until Enter; the end of input releases it too.
struct held_case {
  const char* name;
  const char* input;
  size_t read_to;  // where reading stops: just past the Enter
  bool report;     // the run ends with the end-of-file or bad-value report
};

class OwnConsole : public ::testing::TestWithParam<held_case> {};

TEST_P(OwnConsole, HeldUntilEnterAfterEverything) {
  EXPECT_EXIT(
      {
        static held_case c;
        c = GetParam();
        fake_platform fake;
        fake.input = c.input;
        fake.input_lines = true;
        fake.tty[0] = fake.tty[1] = fake.tty[2] = true;
        fake.own_console = true;
        run_program(fake, [](const fake_platform& f, std::string& why) {
          const std::string line = "Pulse Intro para cerrar esta ventana.";
          why = "stdout: [" + f.out[1] + "] read to " + std::to_string(f.input_pos);
          bool last = f.out[1].size() > line.size() &&
                      f.out[1].compare(f.out[1].size() - line.size(), line.size(), line) == 0 &&
                      f.write_log.back() == std::make_pair(1, line.size());
          std::string before = f.out[1].substr(0, f.out[1].size() - line.size());
          bool records_whole = before.ends_with("\r\n");
          return last && records_whole && f.input_pos == c.read_to && f.out[2].empty() == !c.report;
        });
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Exits, OwnConsole,
    ::testing::Values(held_case{"Enter", "0.3,1.5\n\nlater\n", 9, false},
                      held_case{"TextThenEnter", "0.3,1.5\nany text\nlater\n", 17, false},
                      held_case{"AfterBadValue", "abc\n\n", 5, true},
                      // end of input at the read: nothing left to wait for
                      held_case{"AfterEndOfFile", "0.3\n", 4, true},
                      held_case{"EndOfInput", "0.3,1.5\n", 8, false}),
    [](const ::testing::TestParamInfo<held_case>& i) { return std::string(i.param.name); });

// The data file's lock: a file system without locks is used unlocked, in
// silence; any other failure is the OPEN's, with the system's text.
struct lock_case {
  const char* name;
  int err;
  const char* report;  // the second line of the report, or null for a whole run
};

class DataFileLock : public ::testing::TestWithParam<lock_case> {};

TEST_P(DataFileLock, FailsTheOpenOrGoesOnUnlocked) {
  EXPECT_EXIT(
      {
        static lock_case c;
        c = GetParam();
        fake_platform fake;
        fake.input = "0.3,1.5\n";
        fake.files["quelmarin.dat"] = "older\r\n";
        fake.fail_next({.kind = CALL_LOCK, .err = c.err});
        run_program(fake, [](const fake_platform& f, std::string& why) {
          const std::string& data = f.files.at("quelmarin.dat");
          why = "stderr: [" + f.out[2] + "] data " + std::to_string(data.size()) + " bytes";
          if (c.report == nullptr) return f.out[2].empty() && data.size() == 82163;
          return f.out[2] ==
                     std::string("At line 31 of file quelmarinlog (unit = 1, file = '')\n") +
                         "quelmarin runtime error: " + c.report + "\n" &&
                 data == "older\r\n";
        });
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, DataFileLock,
    ::testing::Values(lock_case{"NoLocks", ENOLCK, nullptr},
                      lock_case{"NotSupported", EOPNOTSUPP, nullptr},
                      lock_case{"NotSupportedToo", ENOTSUP, nullptr},
                      lock_case{"Interrupted", EINTR, nullptr},
                      lock_case{"InputOutput", EIO, "Input/output error"},
                      lock_case{"Deadlock", EDEADLK, "Resource deadlock avoided"}),
    [](const ::testing::TestParamInfo<lock_case>& i) { return std::string(i.param.name); });

// Standard output onto the data file: the console's records would land over
// the data records at exit, so the OPEN refuses, and the file is untouched.
TEST(RunCounts, DataFileThatIsStandardOutputIsRefused) {
  EXPECT_EXIT(
      {
        fake_platform fake;
        fake.input = "0.3,1.5\n";
        fake.files["quelmarin.dat"] = "older\r\n";
        fake.stdout_file = "quelmarin.dat";
        run_program(fake, [](const fake_platform& f, std::string& why) {
          why = "stderr: [" + f.out[2] + "]";
          return f.out[2] ==
                     "At line 31 of file quelmarinlog (unit = 1, file = '')\n"
                     "quelmarin runtime error: 'quelmarin.dat' is also standard output\n" &&
                 f.files.at("quelmarin.dat") == "older\r\n" && f.open_files.empty();
        });
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
