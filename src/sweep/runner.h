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

class sweep_folder;

// run_all: `program` for each of `which` (indices into runs) in its folder
// out/NAME, made here in OUT's descriptor (it must not exist), at most
// `jobs` at once, in the order given. A run's standard output goes to
// NAME/consola.txt, its standard error there too once it ends (bounded as
// above). `ended` is called as each run ends by itself, with its outcome's
// status and report, while the others go on: it sets the outcome's state,
// done or failed. An interrupt stops the runs started (on POSIX SIGTERM,
// then SIGKILL for those still there kill_grace_ms later) and waits for
// them: those it stopped are `interrupted`, those never started stay
// `pending`. A run that cannot start for want of descriptors, processes or
// memory waits for one of the others to end; with none left to wait for,
// the runs stop there.
inline constexpr int kill_grace_ms = 2000;

struct runs_end {
  std::size_t started = 0;  // of `which`, those started or refused; the rest stay pending
  std::string short_of;     // when runs stopped for want of room: what is short
  std::size_t killed = 0;   // runs that outlived SIGTERM's grace, killed
};

runs_end run_all(const std::string& program, const sweep_folder& out,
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
// OUT held open from the start of the sweep to its end, by a descriptor (on
// Windows, a handle), and everything in it named one name at a time from
// there: nothing the sweep reads from disk becomes a path, a link in OUT is
// never followed, and OUT renamed meanwhile takes the sweep's writes with it.
// The sweep's own file in OUT, and the files a run leaves in its folder.
inline constexpr const char* marker_name = ".quelmarin-sweep";
inline constexpr const char* run_file_names[] = {"consola.txt", "quelmarin.dat"};

enum class entry_kind { none, file, folder, other };  // other: a link, a FIFO, a device...

struct folder_entry {
  std::string name;
  entry_kind kind = entry_kind::none;
};

class sweep_folder {
 public:
  sweep_folder() = default;
  sweep_folder(const sweep_folder&) = delete;
  sweep_folder& operator=(const sweep_folder&) = delete;
  ~sweep_folder();

  // OUT made if missing, opened and locked: one sweep at a time in a folder.
  // The lock is on OUT itself (flock on its descriptor; on Windows, which
  // locks no folder, a mutex named after OUT's volume and file index), never
  // on the marker, which a rename replaces: a lock on it would be on a file
  // that is no longer the marker once the sweep has written it. A file
  // system without locks lets the sweep go on unguarded.
  enum class opened { ok, busy, not_folder, failed };
  opened open(const std::string& path, std::string& err);
  const std::string& path() const { return path_; }

  // What OUT holds (sub empty) or a folder in it (never through a link).
  bool list(const std::string& sub, std::vector<folder_entry>& entries, std::string& err) const;
  entry_kind kind(const std::string& name) const;

  // The marker, read: opened without following a link and without waiting
  // (a FIFO never holds the sweep up), then refused with the reason unless
  // it is a regular file with one name.
  // One larger than marker_size_limit is no sweep's (a line a run, of a
  // few hundred bytes at most, for far more runs than a sweep makes).
  enum class marker_state { ok, foreign, failed };
  static constexpr long long marker_size_limit = 64LL << 20;
  marker_state read_marker(std::string& content, std::string& err) const;

  // NAME in OUT replaced whole: written to NAME.tmp beside it, flushed, then
  // renamed over it, so that neither a link nor another name of its file
  // is ever written through.
  bool replace(const std::string& name, std::string_view content, std::string& err) const;
  // A file of OUT's own removed (a missing one is no error).
  bool remove_file(const std::string& name, std::string& err) const;
  // A run's folder in OUT removed with its run's files.
  bool remove_run_folder(const std::string& name, std::string& err) const;

  std::intptr_t handle() const { return file_; }

 private:
  std::intptr_t file_ = -1;  // a descriptor, or a Windows handle
  std::intptr_t lock_ = 0;   // on Windows, the mutex's handle
  std::string path_;
};

// The name a file of OUT is written to before it is renamed over its own.
inline std::string temporary_name(const std::string& name) { return name + ".tmp"; }
