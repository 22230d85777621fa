// The runs of a sweep as child processes, on POSIX.
#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

// Signals reach the loop through a pipe: a handler may do no more than
// write to it.
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t interrupted = 0;

void on_signal(int sig) {
  if (sig != SIGCHLD) interrupted = 1;
  int saved = errno;
  char c = 0;
  [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &c, 1);
  errno = saved;
}

struct running {
  std::size_t index;
  pid_t pid;
  int err_fd;  // the run's standard error, read as it comes
  bool reaped = false;
  int wait_status = 0;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Whatever the pipe holds now; false at its end.
bool drain(int fd, std::string& into) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

std::string reason(int err) { return std::strerror(err); }

// Starts one run; false with the reason in `why` when it cannot start.
bool start(const std::string& program, const std::string& folder, const std::string& input,
           running& r, std::string& why) {
  if (::mkdir(folder.c_str(), 0777) != 0) {
    why = folder + ": " + reason(errno);
    return false;
  }
  std::string console = folder + "/consola.txt";
  int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    why = console + ": " + reason(errno);
    return false;
  }
  int in[2], err[2], exec_err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    why = reason(errno);
    ::close(out);
    return false;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    why = reason(errno);
    ::close(out), ::close(in[0]), ::close(in[1]);
    return false;
  }
  if (::pipe2(exec_err, O_CLOEXEC) != 0) {
    why = reason(errno);
    ::close(out), ::close(in[0]), ::close(in[1]), ::close(err[0]), ::close(err[1]);
    return false;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child: the signals as a program starts with them, then the run.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGXFSZ}) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int e = 0;
    if (::chdir(folder.c_str()) != 0 || ::dup2(in[0], 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err[1], 2) < 0) {
      e = errno;
    } else {
      const char* argv[] = {"quelmarin", nullptr};
      ::execv(program.c_str(), const_cast<char* const*>(argv));
      e = errno;
    }
    [[maybe_unused]] ssize_t n = ::write(exec_err[1], &e, sizeof e);
    ::_exit(127);
  }
  int fork_errno = errno;
  ::close(in[0]);
  ::close(err[1]);
  ::close(exec_err[1]);
  ::close(out);
  if (pid < 0) {
    why = reason(fork_errno);
    ::close(in[1]), ::close(err[0]), ::close(exec_err[0]);
    return false;
  }
  // The exec's own failure comes back through its pipe; success closes it.
  int e = 0;
  ssize_t n;
  while ((n = ::read(exec_err[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  ::close(exec_err[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    why = "cannot run " + program + ": " + reason(e);
    ::close(in[1]), ::close(err[0]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  // A line fits the pipe: this never waits. A run that ends before reading
  // it makes the write fail, which is that run's own outcome.
  write_all(in[1], input);
  ::close(in[1]);
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  r.pid = pid;
  r.err_fd = err[0];
  return true;
}

// The run's standard error goes after its console, as a terminal shows it.
void finish(const std::string& folder, running& r, run_outcome& o) {
  o.status = WIFEXITED(r.wait_status)     ? WEXITSTATUS(r.wait_status)
             : WIFSIGNALED(r.wait_status) ? 128 + WTERMSIG(r.wait_status)
                                          : 1;
  if (!o.report.empty()) {
    int fd = ::open((folder + "/consola.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
      write_all(fd, o.report);
      ::close(fd);
    }
  }
  struct stat st;
  bool data = ::stat((folder + "/quelmarin.dat").c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (o.status == 0 && !data) o.report = "it wrote no quelmarin.dat";
  o.state = o.status == 0 && data ? run_state::done : run_state::failed;
}

}  // namespace

std::string run_input(const sweep_run& run) { return run.albedo + " " + run.distance + "\n"; }

bool run_all(const std::string& program, const std::string& out, const std::vector<sweep_run>& runs,
             unsigned jobs, std::vector<run_outcome>& outcomes,
             const std::function<void(std::size_t)>& progress) {
  outcomes.assign(runs.size(), {});
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    for (run_outcome& o : outcomes) o = {run_state::failed, 1, reason(errno)};
    return true;
  }
  struct sigaction sa {
  }, old_int{}, old_term{}, old_chld{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, &old_int);
  ::sigaction(SIGTERM, &sa, &old_term);
  sa.sa_flags |= SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &sa, &old_chld);

  std::vector<running> live;
  std::size_t next = 0, ended = 0;
  if (jobs == 0) jobs = 1;
  auto end_one = [&](running& r) {
    ::close(r.err_fd);
    finish(out + "/" + runs[r.index].name, r, outcomes[r.index]);
    progress(++ended);
  };
  while (!interrupted && (next < runs.size() || !live.empty())) {
    while (!interrupted && next < runs.size() && live.size() < jobs) {
      std::size_t i = next++;
      running r{i, -1, -1};
      std::string why;
      if (start(program, out + "/" + runs[i].name, run_input(runs[i]), r, why)) {
        live.push_back(r);
      } else {
        outcomes[i] = {run_state::failed, 127, why};
        progress(++ended);
      }
    }
    std::vector<pollfd> fds{{wake_pipe[0], POLLIN, 0}};
    for (const running& r : live) fds.push_back({r.err_fd, POLLIN, 0});
    // The timeout only guards against a wake-up lost to a full pipe.
    if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
    char sink[64];
    while (::read(wake_pipe[0], sink, sizeof sink) > 0) {
    }
    if (interrupted) break;
    for (running& r : live) drain(r.err_fd, outcomes[r.index].report);
    // Reap whatever has ended, then finish those whose pipe is read out.
    for (running& r : live)
      if (!r.reaped && ::waitpid(r.pid, &r.wait_status, WNOHANG) == r.pid) r.reaped = true;
    for (std::size_t k = 0; k < live.size();) {
      running& r = live[k];
      if (r.reaped && !drain(r.err_fd, outcomes[r.index].report)) {
        end_one(r);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        ++k;
      }
    }
  }
  bool whole = !interrupted;
  if (interrupted) {
    // The runs started are stopped and waited for: none is left behind.
    for (running& r : live)
      if (!r.reaped) ::kill(r.pid, SIGTERM);
    for (running& r : live) {
      while (!r.reaped && ::waitpid(r.pid, &r.wait_status, 0) < 0 && errno == EINTR) {
      }
      drain(r.err_fd, outcomes[r.index].report);
      // One that had ended well by itself keeps its outcome.
      if (WIFEXITED(r.wait_status) && WEXITSTATUS(r.wait_status) == 0) {
        end_one(r);
      } else {
        ::close(r.err_fd);
        outcomes[r.index].state = run_state::interrupted;
      }
    }
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGCHLD, &old_chld, nullptr);
  ::close(wake_pipe[0]);
  ::close(wake_pipe[1]);
  return whole;
}

std::string program_beside(const std::string& name) {
  std::string self(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= self.size()) return {};
  self.resize(static_cast<std::size_t>(n));
  std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + name;
}
