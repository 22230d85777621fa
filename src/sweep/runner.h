// What the sweep asks of the system, one implementation per system
// (runner_posix.cpp, runner_windows.cpp): running the program once per run,
// each in its own folder, a few at once, started directly (no shell) with
// the run's input on its standard input as a student types it and its
// console saved beside its data file; the interrupt; the lock on the
// sweep's folder; the command line. Names are UTF-8 throughout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plan.h"

// ---- The command line -------------------------------------------------------------
// The words the sweep was given, in UTF-8: argv as it is on POSIX; on
// Windows, whose narrow main gets them in the ANSI code page, its command
// line taken apart from UTF-16.
std::vector<std::string> command_line(int argc, char** argv);

// ---- Interrupts ------------------------------------------------------------------
// From this call on, Ctrl-C and SIGTERM (on Windows Ctrl-C and Ctrl-Break)
// set a flag that every step of the sweep looks at, instead of ending the
// process; and a run that ends without reading its input never ends the
// sweep (SIGPIPE is ignored).
void catch_interrupts();
bool interrupted();

// ---- Runs ------------------------------------------------------------------------
enum class run_state { pending, done, failed, interrupted };

// A run's standard error is kept up to this much; the rest is counted.
inline constexpr std::size_t kept_report = std::size_t{64} * 1024;

struct run_outcome {
  run_state state = run_state::pending;
  int status = 0;      // the exit status (on POSIX 128 + N for a run killed by signal N)
  std::string report;  // what the run wrote on standard error (kept_report at most), or why it
                       // could not start, or why its files are not its own
  std::size_t report_dropped = 0;  // bytes of standard error past kept_report
  bool input_unread = false;       // it ended before its input was all written to it
};

// The input a run is given: "0.3 1.5" and a line end.
inline std::string run_input(const sweep_run& run) {
  return run.albedo + " " + run.distance + "\n";
}

// What a run wrote on standard error, kept up to kept_report and counted past it.
inline void keep_report(run_outcome& o, std::string_view bytes) {
  std::size_t keep = std::min(bytes.size(), kept_report - std::min(kept_report, o.report.size()));
  o.report.append(bytes.substr(0, keep));
  o.report_dropped += bytes.size() - keep;
}

// What goes after a run's console in consola.txt: its standard error as
// kept, and the count of the rest ("… 9934464 bytes more").
inline std::string report_tail(const run_outcome& o) {
  std::string tail = o.report;
  if (o.report_dropped > 0) {
    if (!tail.empty() && tail.back() != '\n') tail += '\n';
    tail += "… " + std::to_string(o.report_dropped) + " bytes more\n";
  }
  return tail;
}

// How a run that failed ended, for its message: "status 2", "killed by
// signal 9", or on Windows "status 0xC0000005" for the system's codes.
std::string ended_with(int status);

// run_all: `program` for each of `which` (indices into runs) in its folder
// out/NAME, made here (it must not exist), at most `jobs` at once, in the
// order given. A run's standard output goes to NAME/consola.txt, its
// standard error there too once it ends (bounded as above). `ended` is
// called as each run ends by itself, with its outcome's status and report,
// while the others go on: it sets the outcome's state, done or failed. An
// interrupt stops the runs started (on POSIX SIGTERM, then SIGKILL for
// those still there kill_grace_ms later) and waits for them: those it
// stopped are `interrupted`, those never started stay `pending`. A run that
// cannot start for want of descriptors, processes or memory waits for one
// of the others to end; with none left to wait for, the runs stop there.
inline constexpr int kill_grace_ms = 2000;

struct runs_end {
  std::size_t started = 0;  // of `which`, those started or refused; the rest stay pending
  std::string short_of;     // when runs stopped for want of room: what is short
  std::size_t killed = 0;   // runs that outlived SIGTERM's grace, killed
};

runs_end run_all(const std::string& program, const std::string& out,
                 const std::vector<sweep_run>& runs, const std::vector<std::size_t>& which,
                 std::size_t jobs, std::vector<run_outcome>& outcomes,
                 const std::function<void(std::size_t)>& ended);

// The descriptors (on Windows the handles) this process may hold at once,
// after raising a soft limit to the hard, how many of them are free now,
// and what the runs take of them: `run` each while it runs, `start` more
// for a moment as one starts, `marker` while the sweep's marker is open.
struct descriptor_room {
  std::size_t limit = SIZE_MAX;
  std::size_t free = SIZE_MAX;
  std::size_t run = 0, start = 0, marker = 0;
};
descriptor_room descriptors_now();

// Can `program` be run? False with the reason in err. On Windows a name
// with no extension that names no file is run as NAME.exe, as a shell would.
bool can_run(const std::string& program, std::string& err);

// Is standard error a terminal, where a progress line may go?
bool standard_error_is_terminal();

// The program beside this one (quelmarin beside quelmarin-sweep, and
// quelmarin.exe on Windows), as an absolute name; empty when it cannot be told.
std::string program_beside(const std::string& name);

// ---- The sweep's folder ----------------------------------------------------------
// Its own file: the runs it holds, and the lock that keeps a second sweep
// out. Opened (made if missing) without following a symbolic link (on
// Windows, a reparse point).
class marker_file {
 public:
  marker_file() = default;
  marker_file(const marker_file&) = delete;
  marker_file& operator=(const marker_file&) = delete;
  ~marker_file();

  enum class opened { ok, busy, foreign, failed };
  // busy: another sweep holds it; foreign: a symbolic link or no file,
  // not the sweep's own; failed: err says why.
  opened open(const std::string& path, std::string& err);
  bool read(std::string& content, std::string& err);
  bool rewrite(std::string_view content, std::string& err);

 private:
  std::intptr_t file_ = -1;  // a descriptor, or a Windows handle
};
