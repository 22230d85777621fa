// Whole runs of the main routine over the fake platform, in a child process,
// counting what reaches each descriptor: buffering is decided by counts of
// system calls, not by timing. The data file is kept in memory.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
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
          why = "data file writes: " + sizes(f.file_write_sizes);
          return f.file_write_sizes == want;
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

}  // namespace
