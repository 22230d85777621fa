// The sweep's runs as child processes, on POSIX: posix_spawn, pipes
// watched with poll, signals through a pipe of their own.
#include "runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

#include "files.h"

extern char** environ;

namespace {

// A descriptor this code owns: closed when its owner goes, so that no
// path out of a function has to remember it.
class unique_fd {
 public:
  explicit unique_fd(int fd = -1) : fd_(fd) {}
  unique_fd(unique_fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  unique_fd& operator=(unique_fd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~unique_fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Signals reach the loop through a pipe: a handler may do no more than
// write to it.
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t interrupt_seen = 0;

void on_signal(int sig) {
  if (sig != SIGCHLD) interrupt_seen = 1;
  int saved = errno;
  char c = 0;
  [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &c, 1);
  errno = saved;
}

bool cloexec_pipe(unique_fd& read_end, unique_fd& write_end) {
  int p[2];
  if (::pipe(p) != 0) return false;
  read_end.reset(p[0]);
  write_end.reset(p[1]);
  // One thread: no fork can come between the pipe and these.
  return ::fcntl(p[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(p[1], F_SETFD, FD_CLOEXEC) == 0;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string reason(int err) { return std::strerror(err); }

// Shortage of descriptors or processes: worth another try once a run ends.
bool is_shortage(int err) {
  return err == EMFILE || err == ENFILE || err == EAGAIN || err == ENOMEM;
}

// What is short, for the line that says why runs stopped.
std::string shortage(int err) {
  std::string what = err == EAGAIN   ? "no more processes for this user (ulimit -u)"
                     : err == EMFILE ? "no more open files for this process (ulimit -n)"
                     : err == ENFILE ? "no more open files on this system"
                                     : "not enough memory";
  return what + ": " + reason(err);
}

// Waits up to `ms` for a signal; false once interrupted.
bool nap(int ms) {
  pollfd wake{wake_pipe[0], POLLIN, 0};
  if (::poll(&wake, wake_pipe[0] < 0 ? 0 : 1, ms) > 0) {
    char sink[64];
    while (::read(wake_pipe[0], sink, sizeof sink) > 0) {
    }
  }
  return interrupt_seen == 0;
}

struct child {
  std::size_t index = 0;
  pid_t pid = -1;
  unique_fd in;   // the run's standard input, until its input is written
  unique_fd err;  // its standard error, until it ends
  std::string input;
  std::size_t written = 0;
  bool reaped = false;
  int wait_status = 0;
};

// What a run wrote on standard error so far; false at its end.
bool drain(child& c, run_outcome& o) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(c.err.get(), buf, sizeof buf);
    if (n > 0) {
      keep_report(o, std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    c.err.reset();
    return false;
  }
}

// More of the run's input, as much as its pipe takes now. A run that has
// gone (EPIPE) never read it.
void feed(child& c, run_outcome& o) {
  while (c.written < c.input.size()) {
    ssize_t n = ::write(c.in.get(), c.input.data() + c.written, c.input.size() - c.written);
    if (n > 0) {
      c.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    o.input_unread = true;
    break;
  }
  c.in.reset();
}

enum class start_result { started, failed, later };

// What a run starts with, made and released around one start.
struct spawn_setup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  spawn_setup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~spawn_setup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  spawn_setup(const spawn_setup&) = delete;
  spawn_setup& operator=(const spawn_setup&) = delete;
};

// Opens NAME in the folder at dir as a folder, never through a link.
int open_folder_at(int dir, const std::string& name) {
  int fd;
  do fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Starts one run in OUT/NAME, made in OUT's descriptor; `failed` with the
// reason in the outcome, `later` when the system is short of descriptors or
// processes for now (nothing is left).
start_result start(const std::string& program, int out, const std::string& name,
                   const std::string& folder, child& c, run_outcome& o) {
  if (::mkdirat(out, name.c_str(), 0777) != 0) {
    o = {run_state::pending, 127, folder + ": " + reason(errno)};
    return start_result::failed;
  }
  const char* console = "consola.txt";
  int e = 0;
  unique_fd dir(open_folder_at(out, name));
  // What was made is unmade; a shortage may pass once a run ends.
  auto undo = [&](int err) {
    if (dir) ::unlinkat(dir.get(), console, 0);
    ::unlinkat(out, name.c_str(), AT_REMOVEDIR);
    o = {run_state::pending, 127, reason(err)};
    if (!is_shortage(err)) return start_result::failed;
    o.report = shortage(err);
    return start_result::later;
  };
  if (!dir) return undo(errno);
  unique_fd out_file(
      ::openat(dir.get(), console, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out_file) {
    e = errno;
    if (is_shortage(e)) return undo(e);
    o = {run_state::pending, 127, folder + "/" + console + ": " + reason(e)};
    ::unlinkat(out, name.c_str(), AT_REMOVEDIR);
    return start_result::failed;
  }
  unique_fd in_read, in_write, err_read, err_write;
  if (!cloexec_pipe(in_read, in_write) || !cloexec_pipe(err_read, err_write)) return undo(errno);
  // The run in its folder, its input, console and standard error on 0, 1
  // and 2, the signals as a program starts with them. posix_spawn borrows
  // the sweep's memory rather than copying it, as fork would: a start costs
  // a third of a fork's.
  spawn_setup setup;
  posix_spawn_file_actions_addfchdir_np(&setup.actions, dir.get());
  posix_spawn_file_actions_adddup2(&setup.actions, in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out_file.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), 2);
  const char* argv[] = {"quelmarin", nullptr};
  pid_t pid;
  e = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                  const_cast<char* const*>(argv), environ);
  if (e != 0) {
    if (is_shortage(e)) return undo(e);
    o = {run_state::pending, 127, "cannot run " + program + ": " + reason(e)};
    return start_result::failed;
  }
  c.pid = pid;
  c.in = std::move(in_write);
  c.err = std::move(err_read);
  set_nonblocking(c.in.get());
  set_nonblocking(c.err.get());
  feed(c, o);
  return start_result::started;
}

// The run's standard error goes after its console, as a terminal shows it.
void finish(int out, const std::string& name, child& c, run_outcome& o) {
  const int w = c.wait_status;
  o.status = WIFEXITED(w) ? WEXITSTATUS(w) : WIFSIGNALED(w) ? 128 + WTERMSIG(w) : 1;
  if (c.in) {
    if (c.written < c.input.size()) o.input_unread = true;
    c.in.reset();
  }
  if (o.report.empty()) return;
  unique_fd dir(open_folder_at(out, name));
  if (!dir) return;
  unique_fd fd(::openat(dir.get(), "consola.txt", O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (fd) write_all(fd.get(), report_tail(o));
}

// Every run that has ended, seen as ended.
void reap(std::vector<child>& live) {
  pid_t pid;
  int status;
  while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0)
    for (child& c : live)
      if (c.pid == pid) c.reaped = true, c.wait_status = status;
}

void wait_for(child& c) {
  while (!c.reaped) {
    if (::waitpid(c.pid, &c.wait_status, 0) == c.pid) {
      c.reaped = true;
    } else if (errno != EINTR) {
      c.reaped = true;
      c.wait_status = 1 << 8;  // gone unseen: not a run that ended well
    }
  }
}

}  // namespace

std::vector<std::string> command_line(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void catch_interrupts() {
  if (wake_pipe[0] < 0 && ::pipe(wake_pipe) == 0)
    for (int fd : wake_pipe) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      set_nonblocking(fd);
    }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  sa.sa_flags |= SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool interrupted() { return interrupt_seen != 0; }

std::string ended_with(int status) {
  return status > 128 ? "killed by signal " + std::to_string(status - 128)
                      : "status " + std::to_string(status);
}

runs_end run_all(const std::string& program, const sweep_folder& out,
                 const std::vector<sweep_run>& runs, const std::vector<std::size_t>& which,
                 std::size_t jobs, std::vector<run_outcome>& outcomes,
                 const std::function<void(std::size_t)>& ended) {
  runs_end end;
  std::vector<child> live;
  std::size_t& next = end.started;
  std::size_t cap = std::max<std::size_t>(1, jobs);
  const int out_fd = static_cast<int>(out.handle());
  auto folder = [&](std::size_t i) { return out.path() + "/" + runs[i].name; };
  auto end_one = [&](child& c) {
    c.err.reset();
    finish(out_fd, runs[c.index].name, c, outcomes[c.index]);
    ended(c.index);
  };
  // With no run of the sweep's to wait for, a shortage is given a few
  // moments to pass (a thread or a process of the user's just ending).
  constexpr int retries = 10, retry_ms = 50;
  int tries = 0;
  std::vector<pollfd> fds;
  while (!interrupted() && (next < which.size() || !live.empty())) {
    while (!interrupted() && next < which.size() && live.size() < cap) {
      std::size_t i = which[next];
      child c;
      c.index = i;
      c.input = run_input(runs[i]);
      start_result r = start(program, out_fd, runs[i].name, folder(i), c, outcomes[i]);
      if (r == start_result::later) {
        std::string what = std::move(outcomes[i].report);
        outcomes[i] = {};
        if (!live.empty()) {
          cap = live.size();  // what the system takes at once
          break;
        }
        if (++tries <= retries && nap(retry_ms)) continue;
        if (!interrupted()) end.short_of = what;
        break;
      }
      tries = 0;
      ++next;
      if (r == start_result::started) {
        live.push_back(std::move(c));
      } else {
        ended(i);
      }
    }
    if (live.empty()) break;
    // Wait for a signal, a run's input to take more, or its standard error.
    fds.assign(1, {wake_pipe[0], POLLIN, 0});
    for (const child& c : live) {
      if (c.in) fds.push_back({c.in.get(), POLLOUT, 0});
      if (c.err) fds.push_back({c.err.get(), POLLIN, 0});
    }
    // Without its wake-up pipe the loop looks again now and then.
    if (::poll(fds.data(), fds.size(), wake_pipe[0] < 0 ? 50 : -1) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      char sink[64];
      while (::read(wake_pipe[0], sink, sizeof sink) > 0) {
      }
    }
    std::size_t k = 1;
    for (child& c : live) {
      if (c.in && fds[k++].revents) feed(c, outcomes[c.index]);
      if (c.err && fds[k++].revents) drain(c, outcomes[c.index]);
    }
    // Reap whatever has ended; all it wrote is in its pipe by now.
    reap(live);
    // A run killed by the interrupt's own signal (Ctrl-C reaches the
    // whole process group) is stopped, not failed.
    if (interrupted()) break;
    for (std::size_t j = 0; j < live.size();) {
      child& c = live[j];
      if (!c.reaped) {
        ++j;
        continue;
      }
      if (c.err) drain(c, outcomes[c.index]);
      end_one(c);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
  if (live.empty()) return end;
  // Interrupted: the runs started are asked to stop and waited for, none
  // left behind; one that ignores SIGTERM is killed after a grace.
  for (child& c : live)
    if (!c.reaped) ::kill(c.pid, SIGTERM);
  auto unreaped = [&] {
    return std::any_of(live.begin(), live.end(), [](const child& c) { return !c.reaped; });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kill_grace_ms);
  while (unreaped()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Their standard error read meanwhile, so that none waits on a full pipe.
    fds.assign(1, {wake_pipe[0], POLLIN, 0});
    for (const child& c : live)
      if (c.err) fds.push_back({c.err.get(), POLLIN, 0});
    int wait_ms = wake_pipe[0] < 0 ? 50 : static_cast<int>(std::min<long long>(left.count(), 1000));
    if (::poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      char sink[64];
      while (::read(wake_pipe[0], sink, sizeof sink) > 0) {
      }
    }
    for (child& c : live)
      if (c.err) drain(c, outcomes[c.index]);
    reap(live);
  }
  for (child& c : live)
    if (!c.reaped && ::kill(c.pid, SIGKILL) == 0) ++end.killed;
  for (child& c : live) {
    wait_for(c);
    if (c.err) drain(c, outcomes[c.index]);
    // One that had ended well by itself keeps its outcome.
    if (WIFEXITED(c.wait_status) && WEXITSTATUS(c.wait_status) == 0) {
      end_one(c);
    } else {
      outcomes[c.index].state = run_state::interrupted;
    }
  }
  return end;
}

descriptor_room descriptors_now() {
  // A run holds its input (until it is written) and its standard error;
  // starting one holds its folder, its console and the run's ends of both
  // pipes besides, until the run has them. The run itself has its own table of
  // descriptors: 0, 1 and 2, and nothing else of the sweep's (all are
  // close-on-exec but those three).
  descriptor_room room;
  room.run = 2;
  room.start = 4;
  room.marker = 1;  // OUT itself, held open for the whole sweep
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return room;
  // More than any -j takes: the soft limit is raised no further, and no
  // more numbers are probed (some hosts allow a billion descriptors, whose
  // probe would take seconds); those above are free.
  constexpr rlim_t enough = rlim_t{1} << 20;
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < lim.rlim_max && lim.rlim_cur < enough) {
    struct rlimit raised = lim;
    raised.rlim_cur = std::min(lim.rlim_max, enough);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur > static_cast<rlim_t>(INT_MAX)) return room;
  room.limit = static_cast<std::size_t>(lim.rlim_cur);
  // A new descriptor takes the lowest number free below the limit: those
  // are what is left, whatever is open above it. poll says which are not
  // open (POLLNVAL), many to a call; nfds may not pass the limit.
  const int limit = static_cast<int>(std::min(lim.rlim_cur, enough));
  room.free = room.limit - static_cast<std::size_t>(limit);
  constexpr int chunk = 1024;
  pollfd probe[chunk];
  for (int base = 0; base < limit; base += chunk) {
    int n = std::min(chunk, limit - base);
    for (int k = 0; k < n; ++k) probe[k] = {base + k, 0, 0};
    if (::poll(probe, static_cast<nfds_t>(n), 0) >= 0) {
      for (int k = 0; k < n; ++k) room.free += (probe[k].revents & POLLNVAL) != 0;
    } else {
      for (int k = 0; k < n; ++k) room.free += ::fcntl(base + k, F_GETFD) < 0 && errno == EBADF;
    }
  }
  return room;
}

bool can_run(const std::string& program, std::string& err) {
  if (::access(program.c_str(), X_OK) == 0) return true;
  err = reason(errno);
  return false;
}

bool standard_error_is_terminal() { return ::isatty(2) == 1; }

std::string program_beside(const std::string& name) {
  std::string self(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= self.size()) return {};
  self.resize(static_cast<std::size_t>(n));
  std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + name;
}

// ---- The sweep's folder ------------------------------------------------------------

namespace {

int fd_of(std::intptr_t file) { return static_cast<int>(file); }

entry_kind kind_of(const struct stat& st) {
  return S_ISREG(st.st_mode)   ? entry_kind::file
         : S_ISDIR(st.st_mode) ? entry_kind::folder
                               : entry_kind::other;
}

// Every name in the folder open at fd, its kind seen without following it.
bool entries_of(int fd, std::vector<folder_entry>& entries, std::string& err) {
  entries.clear();
  // fdopendir takes the descriptor it is given: a copy of its own.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* d = copy < 0 ? nullptr : ::fdopendir(copy);
  if (!d) {
    err = reason(errno);
    if (copy >= 0) ::close(copy);
    return false;
  }
  ::rewinddir(d);
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    entries.push_back({name, ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                                 ? kind_of(st)
                                 : entry_kind::none});
    errno = 0;
  }
  int e = errno;
  ::closedir(d);
  if (e != 0) err = reason(e);
  return e == 0;
}

}  // namespace

sweep_folder::~sweep_folder() {
  if (file_ >= 0) ::close(fd_of(file_));
}

sweep_folder::opened sweep_folder::open(const std::string& path, std::string& err) {
  path_ = path;
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    err = reason(errno);
    return opened::failed;
  }
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    err = reason(errno);
    return errno == ENOTDIR ? opened::not_folder : opened::failed;
  }
  file_ = fd;
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  return r != 0 && errno == EWOULDBLOCK ? opened::busy : opened::ok;
}

bool sweep_folder::list(const std::string& sub, std::vector<folder_entry>& entries,
                        std::string& err) const {
  if (sub.empty()) return entries_of(fd_of(file_), entries, err);
  unique_fd dir(open_folder_at(fd_of(file_), sub));
  if (!dir) {
    err = reason(errno);
    return false;
  }
  return entries_of(dir.get(), entries, err);
}

entry_kind sweep_folder::kind(const std::string& name) const {
  struct stat st;
  return ::fstatat(fd_of(file_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? kind_of(st)
                                                                              : entry_kind::none;
}

sweep_folder::marker_state sweep_folder::read_marker(std::string& content, std::string& err) const {
  content.clear();
  int fd;
  do
    fd = ::openat(fd_of(file_), marker_name,
                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    err = errno == ELOOP ? "a symbolic link, not a sweep's own file" : reason(errno);
    return errno == ELOOP ? marker_state::foreign : marker_state::failed;
  }
  unique_fd file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    err = reason(errno);
    return marker_state::failed;
  }
  if (!S_ISREG(st.st_mode)) {
    err =
        S_ISDIR(st.st_mode) ? "a folder, not a sweep's own file" : "not a file, not a sweep's own";
    return marker_state::foreign;
  }
  if (st.st_nlink != 1) {
    err = "a file of " + std::to_string(st.st_nlink) + " names (a hard link), not a sweep's own";
    return marker_state::foreign;
  }
  if (st.st_size > marker_size_limit) {
    err =
        std::to_string(st.st_size) + " bytes, more than a sweep's marker holds; not a sweep's own";
    return marker_state::foreign;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = reason(errno);
      return marker_state::failed;
    }
    if (n == 0) return marker_state::ok;
    content.append(buf, static_cast<std::size_t>(n));
    if (content.size() > static_cast<std::size_t>(marker_size_limit)) {
      err = "more than a sweep's marker holds; not a sweep's own";
      return marker_state::foreign;
    }
  }
}

bool sweep_folder::replace(const std::string& name, std::string_view content,
                           std::string& err) const {
  const int dir = fd_of(file_);
  const std::string temp = temporary_name(name);
  // One left by a sweep that died before its rename: the lock is this
  // sweep's, so no other is writing it.
  ::unlinkat(dir, temp.c_str(), 0);
  int fd;
  do fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    err = reason(errno);
    return false;
  }
  bool ok = write_all(fd, content) && (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
  int e = errno;
  if (::close(fd) != 0 && ok) ok = false, e = errno;
  if (ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) ok = false, e = errno;
  if (!ok) {
    ::unlinkat(dir, temp.c_str(), 0);
    err = reason(e);
  }
  return ok;
}

bool sweep_folder::remove_file(const std::string& name, std::string& err) const {
  if (::unlinkat(fd_of(file_), name.c_str(), 0) == 0 || errno == ENOENT) return true;
  err = reason(errno);
  return false;
}

bool sweep_folder::remove_run_folder(const std::string& name, std::string& err) const {
  unique_fd dir(open_folder_at(fd_of(file_), name));
  if (!dir) {
    err = reason(errno);
    return false;
  }
  for (const char* f : run_file_names)
    if (::unlinkat(dir.get(), f, 0) != 0 && errno != ENOENT) {
      err = reason(errno);
      return false;
    }
  if (::unlinkat(fd_of(file_), name.c_str(), AT_REMOVEDIR) == 0) return true;
  err = reason(errno);
  return false;
}
