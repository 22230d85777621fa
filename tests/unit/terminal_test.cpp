// The built program on a pseudo-terminal, as a student runs it: the dialogue
// is on the screen before anything is typed, and what follows the typed
// input is exactly the results or the report.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A bound on every wait for the program, so that a fault cannot hang the
// test; no result depends on how long anything takes.
constexpr int kBoundMs = 20000;

const std::string kBeforeInput =
    " Curso Tervaldine, Brusvantel (2013)\r\n"
    "   \r\n"
    " Calcula espectro solar reflejado y reemitido\r\n"
    " por un cuerpo en equlibrio termico  \r\n"
    "   \r\n"
    " ingrese albedo, distancia heliocentrica (ej: 0.3,1.5)\r\n";
const std::string kTemps = "   208.19991627367290        247.59282177562264     \r\n";
const std::string kResults =
    "   \r\n"
    " Temperatura de equilibrio para rotador rapido, lento:\r\n" +
    kTemps;
const std::string kLocus = "At line 21 of file quelmarinlog (unit = 5, file = 'stdin')\n";

// The program: named by CTest, else beside the test program's directory.
std::string program_path() {
  if (const char* e = std::getenv("QUELMARIN_EXE"); e != nullptr && *e != '\0') return e;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "quelmarin").string();
}

// Output bytes pass untranslated (no OPOST), typed input is not echoed (no
// ECHO), and input is read a line at a time (ICANON) as on a console.
termios plain_terminal() {
  termios t{};
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_cflag = CS8 | CREAD | CLOCAL;
  t.c_lflag = ICANON;
  t.c_cc[VEOF] = 4;  // Ctrl-D
  t.c_cc[VEOL] = _POSIX_VDISABLE;
  t.c_cc[VERASE] = 0177;
  t.c_cc[VKILL] = 025;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

// One run of the program on its own terminal, in its own directory; killed
// and reaped on the way out if it is still there.
struct terminal_run {
  pid_t pid = -1;
  int master = -1;
  bool reaped = false;
  int status = 0;
  temp_dir dir{"quelmarin-terminal"};

  ~terminal_run() {
    if (pid > 0 && !reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  bool start(const std::string& exe) {
    termios t = plain_terminal();
    winsize ws{24, 80, 0, 0};
    const std::string where = dir.str();
    pid = forkpty(&master, nullptr, &t, &ws);
    if (pid == 0) {
      if (chdir(where.c_str()) == 0) execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid > 0;
  }

  // Up to `want` bytes, or fewer when the program closes the terminal or
  // nothing comes within the bound.
  std::string read_up_to(size_t want) {
    std::string got;
    char buf[4096];
    while (got.size() < want) {
      pollfd p{master, POLLIN, 0};
      int r = poll(&p, 1, kBoundMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      ssize_t n = read(master, buf, std::min(sizeof buf, want - got.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO: every descriptor of the terminal is closed
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  std::string read_to_end() { return read_up_to(static_cast<size_t>(-1)); }

  void type(const std::string& s) {
    ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }

  // The exit status, or -1 when the program has not ended within the bound.
  int wait_exit() {
    for (int waited = 0; waited <= kBoundMs; waited += 10) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        reaped = true;
        return status;
      }
      if (r < 0) return -1;
      usleep(10000);
    }
    return -1;
  }
};

struct terminal_case {
  const char* name;
  std::string typed;
  std::string after;  // every byte on the terminal after the typing
  int status;
  bool data_file;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const terminal_case& c, std::ostream* os) { *os << c.name; }

class TerminalTest : public ::testing::TestWithParam<terminal_case> {};

TEST_P(TerminalTest, DialogueBeforeInputThenResults) {
  const terminal_case& c = GetParam();
  const std::string exe = program_path();
  ASSERT_TRUE(fs::exists(exe)) << "program not found at " << exe << " (set QUELMARIN_EXE)";
  terminal_run run;
  ASSERT_TRUE(run.start(exe));

  // Nothing is typed yet: records 1 to 6 are there only because a terminal
  // gets each record at its end.
  EXPECT_EQ(run.read_up_to(kBeforeInput.size()), kBeforeInput)
      << "records 1 to 6 must be on the terminal before anything is typed";

  run.type(c.typed);
  EXPECT_EQ(run.read_to_end(), c.after);
  int status = run.wait_exit();
  ASSERT_NE(status, -1) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), c.status);

  const fs::path dat = run.dir.path / "quelmarin.dat";
  ASSERT_EQ(fs::exists(dat), c.data_file);
  if (!c.data_file) return;
  const std::string data = run.dir.contents("quelmarin.dat");
  EXPECT_EQ(data.size(), 82163u);
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\n') continue;
    ++lf;
    if (i > 0 && data[i - 1] == '\r') ++crlf;
  }
  EXPECT_EQ(lf, 1003u);
  EXPECT_EQ(crlf, lf) << "every record ends CR LF";
  const std::string head = " Temperatura de equilibrio para rotador rapido, lento:\r\n";
  EXPECT_EQ(data.substr(0, head.size() + kTemps.size()), head + kTemps);
  EXPECT_EQ(data.substr(data.size() - 2), "\r\n");
}

// Ctrl-D on an empty line makes one read give nothing: the first ends the
// line, the second, with more input needed, ends the input.
INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalTest,
    ::testing::Values(
        terminal_case{"one_line", "0.3,1.5\n", kResults, 0, true},
        terminal_case{"two_lines", "0.3\n1.5\n", kResults, 0, true},
        terminal_case{"end_of_input", "\x04\x04", kLocus + "quelmarin runtime error: End of file\n",
                      2, false},
        terminal_case{"end_after_one_value", "0.3\n\x04\x04",
                      kLocus + "quelmarin runtime error: End of file\n", 2, false},
        terminal_case{"bad_value", "abc\n",
                      kLocus + "quelmarin runtime error: Bad real number in item 1 of list input\n",
                      2, false}),
    [](const ::testing::TestParamInfo<terminal_case>& info) {
      return std::string(info.param.name);
    });

}  // namespace
