// Fault sweep of a whole run: the k-th platform call of one kind fails (or
// is interrupted, or comes up short), for every k a clean run reaches, each
// case in a forked child on real descriptors. Every outcome must be either
// the complete run, byte for byte, or a reported failure that leaves only
// whole records of this run in the data file.
//
//   fault_sweep                      every case; exit 1 on any failure
//   fault_sweep --only SETUP:KIND:FAULT[:K] [--keep]
//                                    one case, as a failure names it (for
//                                    example fresh:_write:ENOSPC:3 or
//                                    terminal:_write:short7), its directory
//                                    kept with --keep
// SETUP: fresh, existing, stdout_pipe, terminal, stderr_closed. FAULT: EIO,
// ENOSPC, EACCES, EINTR, null (allocation), zero (a write that takes
// nothing), EIO-sticky / ENOSPC-sticky (that call and every later one on its
// descriptor), shortN (every write takes at most N bytes), and
// all:EINTR-storm (every descriptor call interrupted once).
#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform.h"
#include "runtime.h"
#include "main_routine.h"
#include "thermal.h"

#if defined(__SANITIZE_ADDRESS__)
#define SWEEP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWEEP_SANITIZED 1
#endif
#endif
#ifdef SWEEP_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

namespace fs = std::filesystem;

enum call_kind { K_OPEN, K_READ, K_WRITE, K_LSEEK, K_CHSIZE, K_CLOSE, K_FSTAT, K_DUP, K_ALLOC,
                 KINDS };
const char* const kind_names[KINDS] = {"_open",  "_read",  "_write", "_lseek",          "_chsize",
                                       "_close", "_fstat", "_dup",   "_malloc/_realloc"};

enum fault_mode {
  FAULT_NONE,
  FAULT_ERRNO,  // the k-th call fails with err
  FAULT_ZERO,   // the k-th write returns 0
  FAULT_SHORT,  // every write takes at most short_len bytes, and nothing
                // fails (with another mode, short_len shortens its writes)
  FAULT_STICKY, // the k-th read or write fails with err, and so does every
                // later one on its descriptor (a disk that stays full)
  FAULT_STORM,  // every descriptor call is interrupted (EINTR) once before
                // it is let through
};

struct fault {
  fault_mode mode = FAULT_NONE;
  call_kind kind = K_OPEN;
  int err = 0;
  long k = 0;
  size_t short_len = 0;
};

// How the run starts: in a fresh directory with standard input and output
// on files; in one holding an older data file; with standard output a pipe;
// on a terminal (descriptors 0 and 1 on a pseudo-terminal in raw mode, so
// that both streams are raw); or with descriptor 2 closed, so that the data
// file is first given descriptor 2 and must be moved off it (the run's own
// standard error cannot be seen then).
enum setup_kind { SETUP_FRESH, SETUP_EXISTING, SETUP_PIPE, SETUP_TERMINAL, SETUP_STDERR_CLOSED,
                  SETUPS };
const char* const setup_names[SETUPS] = {"fresh", "existing", "stdout_pipe", "terminal",
                                         "stderr_closed"};

constexpr const char input_text[] = "0.3,1.5\n";

std::string old_data() {
  std::string s;
  while (s.size() < 100000) s += "older contents of the file, not records of this run\n";
  s.resize(100000);
  return s;
}

// --- the injecting platform (in the child) ---

struct shared_counts {
  long calls[KINDS];
};
shared_counts* shared;  // in memory shared with the children
fault active;
int sticky_fd = -1;

bool hit(call_kind kind) {
  long n = ++shared->calls[kind];
  if (active.mode == FAULT_STORM) {
    static bool interrupted[KINDS];
    interrupted[kind] = kind != K_ALLOC && !interrupted[kind];
    return interrupted[kind];
  }
  return active.mode != FAULT_NONE && active.mode != FAULT_SHORT && active.kind == kind &&
         n == active.k;
}

const platform_ops& real() { return posix_platform(); }

int i_open(const char* path, int flags, int perm) {
  if (hit(K_OPEN)) { errno = active.err; return -1; }
  return real()._open(path, flags, perm);
}
ssize_t i_read(int fd, void* buf, size_t n) {
  if (hit(K_READ)) {
    if (active.mode == FAULT_STICKY) sticky_fd = fd;
    errno = active.err;
    return -1;
  }
  if (active.kind == K_READ && fd == sticky_fd) {
    errno = active.err;
    return -1;
  }
  return real()._read(fd, buf, n);
}
ssize_t i_write(int fd, const void* buf, size_t n) {
  if (hit(K_WRITE)) {
    if (active.mode == FAULT_ZERO) return 0;
    if (active.mode == FAULT_STICKY) sticky_fd = fd;
    errno = active.err;
    return -1;
  }
  if (active.kind == K_WRITE && fd == sticky_fd) {
    errno = active.err;
    return -1;
  }
  if (active.short_len > 0 && n > active.short_len) n = active.short_len;
  return real()._write(fd, buf, n);
}
off_t i_lseek(int fd, off_t offset, int whence) {
  if (hit(K_LSEEK)) { errno = active.err; return -1; }
  return real()._lseek(fd, offset, whence);
}
int i_chsize(int fd, off_t length) {
  if (hit(K_CHSIZE)) { errno = active.err; return -1; }
  return real()._chsize(fd, length);
}
int i_close(int fd) {
  // As on Linux, a close that reports a failure has released the descriptor.
  if (hit(K_CLOSE)) {
    real()._close(fd);
    errno = active.err;
    return -1;
  }
  return real()._close(fd);
}
int i_fstat(int fd, platform_stat* st) {
  if (hit(K_FSTAT)) { errno = active.err; return -1; }
  return real()._fstat(fd, st);
}
int i_dup(int fd) {
  if (hit(K_DUP)) { errno = active.err; return -1; }
  return real()._dup(fd);
}
void* i_malloc(size_t n) {
  if (hit(K_ALLOC)) { errno = ENOMEM; return nullptr; }
  return real()._malloc(n);
}
void* i_realloc(void* p, size_t n) {
  if (hit(K_ALLOC)) { errno = ENOMEM; return nullptr; }
  return real()._realloc(p, n);
}

platform_ops injecting_ops() {
  platform_ops ops = posix_platform();
  ops._open = i_open;
  ops._read = i_read;
  ops._write = i_write;
  ops._lseek = i_lseek;
  ops._chsize = i_chsize;
  ops._close = i_close;
  ops._fstat = i_fstat;
  ops._dup = i_dup;
  ops._malloc = i_malloc;
  ops._realloc = i_realloc;
  return ops;
}

// The process entry's work, on the case's directory and descriptors.
// in and out: the descriptors standard input and output take, or -1 for
// the files in the case's directory.
[[noreturn]] void run_child(const std::string& dir, setup_kind setup, const fault& f, int in,
                            int out) {
  alarm(120);  // a run that hangs shows as SIGALRM
  if (chdir(dir.c_str()) != 0) _exit(120);
  if (in < 0) in = open("stdin.txt", O_RDONLY);
  if (out < 0) out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(120);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(120);
  if (setup == SETUP_STDERR_CLOSED) close(2);
  close_range(3, ~0U, 0);
#ifdef SWEEP_SANITIZED
  // Sanitizer reports go to their own file, also where descriptor 2 is closed.
  static std::string report_path;
  report_path = dir + "/sanitizer";
  __sanitizer_set_report_path(report_path.c_str());
#endif
  active = f;
  platform() = injecting_ops();
  init();
  static char arg0[] = "quelmarin";
  static char* argv[] = {arg0, nullptr};
  store_exe_path(arg0);
  set_args(1, argv);
  thermal_spectrum_main();
  _exit(121);  // the main routine must end the process itself
}

// --- cases and outcomes (in the parent) ---

struct sweep_case {
  setup_kind setup;
  fault f;
  bool must_complete;  // interruptions and short writes must be survived
};

std::string errno_name(int e) {
  switch (e) {
    case EIO: return "EIO";
    case ENOSPC: return "ENOSPC";
    case EACCES: return "EACCES";
    case EINTR: return "EINTR";
    case ENOMEM: return "ENOMEM";
    default: return std::to_string(e);
  }
}

std::string fault_label(const fault& f) {
  if (f.mode != FAULT_SHORT && f.short_len > 0) {
    fault alone = f;
    alone.short_len = 0;
    return fault_label(alone) + "/short" + std::to_string(f.short_len);
  }
  switch (f.mode) {
    case FAULT_NONE: return "none";
    case FAULT_ERRNO: return f.kind == K_ALLOC ? "null" : errno_name(f.err);
    case FAULT_ZERO: return "zero";
    case FAULT_SHORT: return "short" + std::to_string(f.short_len);
    case FAULT_STICKY: return errno_name(f.err) + "-sticky";
    case FAULT_STORM: return "EINTR-storm";
  }
  return "?";
}

const char* kind_label(const fault& f) {
  return f.mode == FAULT_STORM ? "all" : kind_names[f.kind];
}

std::string case_name(const sweep_case& c) {
  std::string s = std::string(setup_names[c.setup]) + ":" + kind_label(c.f) + ":" +
                  fault_label(c.f);
  if (c.f.mode != FAULT_SHORT && c.f.mode != FAULT_STORM) s += ":" + std::to_string(c.f.k);
  return s;
}

struct outcome {
  bool exited = false;
  int status = -1;  // exit status, or the signal when !exited
  std::string out, err;
  std::optional<std::string> data;
  std::string sanitizer;  // any sanitizer report file's text
  long calls[KINDS] = {};
};

std::optional<std::string> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}

fs::path base_dir;
long case_serial = 0;

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(2);
}

outcome run_case(const sweep_case& c, bool keep, fs::path* where = nullptr) {
  fs::path dir = base_dir / ("case" + std::to_string(++case_serial));
  fs::create_directories(dir);
  spit(dir / "stdin.txt", input_text);
  if (c.setup == SETUP_EXISTING) spit(dir / "quelmarin.dat", old_data());

  // The console's other end, when it is not a file: what the run writes
  // stays in the pipe or terminal until the parent reads it after the run.
  int child_in = -1, child_out = -1, parent_end = -1;
  if (c.setup == SETUP_PIPE) {
    int p[2];
    if (pipe(p) != 0) die("pipe");
    parent_end = p[0];
    child_out = p[1];
  } else if (c.setup == SETUP_TERMINAL) {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) die("openpty");
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    if (write(master, input_text, sizeof input_text - 1) != sizeof input_text - 1) die("write");
    parent_end = master;
    child_in = child_out = slave;
  }

  std::memset(shared, 0, sizeof *shared);
  std::fflush(nullptr);  // the child must not write out the parent's buffers
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) run_child(dir.string(), c.setup, c.f, child_in, child_out);
  if (child_out >= 0) close(child_out);

  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  outcome o;
  o.exited = WIFEXITED(ws);
  o.status = o.exited ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? WTERMSIG(ws) : -1;
  if (parent_end >= 0) {
    // Until end of file (pipe) or EIO, once no process holds the terminal.
    char buf[4096];
    for (ssize_t n; (n = read(parent_end, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
      if (n > 0) o.out.append(buf, static_cast<size_t>(n));
    close(parent_end);
  } else {
    o.out = slurp(dir / "stdout.txt").value_or("");
  }
  o.err = slurp(dir / "stderr.txt").value_or("");
  o.data = slurp(dir / "quelmarin.dat");
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("sanitizer", 0) == 0)
      o.sanitizer += slurp(e.path()).value_or("");
  std::memcpy(o.calls, shared->calls, sizeof o.calls);
  if (where != nullptr) *where = dir;
  if (!keep) fs::remove_all(dir);
  return o;
}

struct reference {
  std::string out, data;
  long calls[KINDS];
};

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool whole_records(const std::string& s) {
  return s.empty() || (s.size() >= 2 && s[s.size() - 2] == '\r' && s.back() == '\n');
}

// What is wrong with an outcome; empty when the case held.
std::vector<std::string> problems(const sweep_case& c, const outcome& o, const reference& ref) {
  std::vector<std::string> bad;
  if (!o.sanitizer.empty()) bad.push_back("sanitizer report: " + lines_of(o.sanitizer).front());
  if (o.err.find("Sanitizer") != std::string::npos) bad.push_back("sanitizer report on stderr");
  if (!o.exited) {
    bad.push_back("killed by signal " + std::to_string(o.status) + " (" +
                  strsignal(o.status) + ")");
    return bad;
  }
  const bool err_visible = c.setup != SETUP_STDERR_CLOSED;
  if (o.status == 0) {
    if (err_visible && !o.err.empty()) bad.push_back("status 0 with text on stderr");
    if (o.out != ref.out) bad.push_back("status 0 but stdout differs from the reference");
    if (!o.data)
      bad.push_back("status 0 but no data file");
    else if (*o.data != ref.data)
      bad.push_back("status 0 but the data file differs from the reference (" +
                    std::to_string(o.data->size()) + " bytes)");
    return bad;
  }

  if (c.must_complete) bad.push_back("an interruption or short write was not survived");
  if (o.status > 4) bad.push_back("unexpected exit status");
  if (err_visible) {
    std::vector<std::string> lines = lines_of(o.err);
    if (lines.empty()) {
      bad.push_back("failure with nothing on stderr");
    } else {
      const std::string& first = lines[0];
      bool internal = false;
      for (const std::string& l : lines) internal = internal || starts_with(l, "Internal Error: ");
      if (!starts_with(first, "At line ") && !starts_with(first, "Operating system error: ") &&
          !starts_with(first, "Internal Error: "))
        bad.push_back("stderr does not begin with a report");
      else if (o.status == 1 && !starts_with(first, "Operating system error: "))
        bad.push_back("status 1 without an operating-system report");
      else if (o.status == 2 && (!starts_with(first, "At line ") || lines.size() < 2 ||
                                 !starts_with(lines[1], "quelmarin runtime error: ")))
        bad.push_back("status 2 without a located runtime error");
      else if (o.status == 3 && !internal)
        bad.push_back("status 3 without an internal error report");
      if (o.err.back() != '\n') bad.push_back("stderr does not end with a line end");
    }
  }
  if (o.out.size() > ref.out.size() || ref.out.compare(0, o.out.size(), o.out) != 0)
    bad.push_back("stdout is not a prefix of the reference");
  if (o.data) {
    const std::string& d = *o.data;
    bool unchanged = c.setup == SETUP_EXISTING && d == old_data();
    bool prefix = d.size() <= ref.data.size() && ref.data.compare(0, d.size(), d) == 0;
    if (!unchanged) {
      if (!prefix)
        bad.push_back("data file (" + std::to_string(d.size()) +
                      " bytes) is not a prefix of the reference" +
                      (c.setup == SETUP_EXISTING ? " nor the older file" : ""));
      else if (!whole_records(d))
        bad.push_back("data file (" + std::to_string(d.size()) + " bytes) ends inside a record");
    }
  }
  return bad;
}

std::string first_line(const std::string& s) {
  std::vector<std::string> lines = lines_of(s);
  return lines.empty() ? "" : lines[0];
}

reference make_reference(setup_kind setup) {
  sweep_case c{setup, fault{}, true};
  outcome o = run_case(c, false);
  int records = 0;
  if (o.data)
    for (size_t i = 0; i + 1 < o.data->size(); ++i) records += (*o.data)[i] == '\r' && (*o.data)[i + 1] == '\n';
  if (!o.exited || o.status != 0 || !o.err.empty() || !o.data || records != 1003 ||
      !whole_records(*o.data) || !o.sanitizer.empty()) {
    std::fprintf(stderr,
                 "fault_sweep: the clean %s run did not end well: status %d, stderr \"%s\", "
                 "%d data records\n",
                 setup_names[setup], o.status, first_line(o.err).c_str(), records);
    std::exit(2);
  }
  reference r{o.out, *o.data, {}};
  std::memcpy(r.calls, o.calls, sizeof r.calls);
  return r;
}

std::vector<sweep_case> cases_for(setup_kind setup, const reference& ref) {
  std::vector<sweep_case> cases;
  auto sweep = [&](call_kind kind, fault_mode mode, int err, bool must_complete) {
    for (long k = 1; k <= ref.calls[kind]; ++k)
      cases.push_back({setup, fault{mode, kind, err, k, 0}, must_complete});
  };
  for (int kind = K_OPEN; kind <= K_DUP; ++kind) {
    sweep(static_cast<call_kind>(kind), FAULT_ERRNO, EIO, false);
    sweep(static_cast<call_kind>(kind), FAULT_ERRNO, EINTR, true);
  }
  sweep(K_WRITE, FAULT_ERRNO, ENOSPC, false);
  sweep(K_WRITE, FAULT_ZERO, 0, false);
  sweep(K_WRITE, FAULT_STICKY, ENOSPC, false);
  sweep(K_READ, FAULT_STICKY, EIO, false);
  sweep(K_OPEN, FAULT_ERRNO, EACCES, false);
  sweep(K_ALLOC, FAULT_ERRNO, ENOMEM, false);
  for (size_t n : {size_t{1}, size_t{7}, size_t{4096}, size_t{8191}})
    cases.push_back({setup, fault{FAULT_SHORT, K_WRITE, 0, 0, n}, true});
  cases.push_back({setup, fault{FAULT_STORM, K_OPEN, EINTR, 0, 0}, true});

  // A disk that fills while a buffer is half written: writes come up short,
  // so a failing one meets a hand-over of which part is already in the file.
  for (size_t n : {size_t{1000}, size_t{4096}}) {
    outcome o = run_case({setup, fault{FAULT_SHORT, K_WRITE, 0, 0, n}, true}, false);
    for (long k = 1; k <= o.calls[K_WRITE]; ++k) {
      cases.push_back({setup, fault{FAULT_ERRNO, K_WRITE, ENOSPC, k, n}, false});
      cases.push_back({setup, fault{FAULT_STICKY, K_WRITE, ENOSPC, k, n}, false});
    }
  }
  return cases;
}

bool parse_only(const std::string& text, sweep_case* c) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string p; std::getline(in, p, ':');) parts.push_back(p);
  if (parts.size() < 3) return false;
  int setup = -1, kind = -1;
  if (parts[1] == "all" && parts[2] == "EINTR-storm") {
    parts[1] = "_open";
    c->f.mode = FAULT_STORM;
    c->f.err = EINTR;
    c->must_complete = true;
  }
  for (int i = 0; i < SETUPS; ++i) if (parts[0] == setup_names[i]) setup = i;
  for (int i = 0; i < KINDS; ++i)
    if (parts[1] == kind_names[i] || (i == K_ALLOC && (parts[1] == "_malloc" || parts[1] == "_realloc")))
      kind = i;
  if (setup < 0 || kind < 0) return false;
  c->setup = static_cast<setup_kind>(setup);
  c->f.kind = static_cast<call_kind>(kind);
  std::string label = parts[2];
  if (c->f.mode == FAULT_STORM) return true;
  c->must_complete = false;
  size_t slash = label.find("/short");
  if (slash != std::string::npos) {
    c->f.short_len = std::stoul(label.substr(slash + 6));
    label.resize(slash);
  }
  if (starts_with(label, "short")) {
    c->f.mode = FAULT_SHORT;
    c->f.short_len = std::stoul(label.substr(5));
    c->must_complete = true;
    return true;
  }
  if (parts.size() < 4) return false;
  c->f.k = std::stol(parts[3]);
  c->f.mode = label == "zero" ? FAULT_ZERO : FAULT_ERRNO;
  std::string err_label = label;
  if (err_label.size() > 7 && err_label.substr(err_label.size() - 7) == "-sticky") {
    c->f.mode = FAULT_STICKY;
    err_label.resize(err_label.size() - 7);
  }
  const std::pair<const char*, int> names[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                                               {"EINTR", EINTR}, {"ENOMEM", ENOMEM}, {"null", ENOMEM}};
  if (c->f.mode != FAULT_ZERO) {
    c->f.err = 0;
    for (const auto& [name, e] : names) if (err_label == name) c->f.err = e;
    if (c->f.err == 0) return false;
    c->must_complete = c->f.err == EINTR;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--only SETUP:KIND:FAULT[:K]] [--keep]\n", argv[0]);
      return 2;
    }
  }

  void* mem = mmap(nullptr, sizeof(shared_counts), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    std::perror("mmap");
    return 2;
  }
  shared = static_cast<shared_counts*>(mem);
  std::string tmpl = (fs::temp_directory_path() / "fault_sweep.XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  base_dir = tmpl;

  reference refs[SETUPS];
  for (int s = 0; s < SETUPS; ++s) refs[s] = make_reference(static_cast<setup_kind>(s));
  for (int s = 1; s < SETUPS; ++s) {
    if (refs[s].out != refs[0].out || refs[s].data != refs[0].data) {
      std::fprintf(stderr, "fault_sweep: the clean %s run differs from the fresh one\n",
                   setup_names[s]);
      return 2;
    }
  }

  std::vector<sweep_case> cases;
  if (!only.empty()) {
    sweep_case c{};
    if (!parse_only(only, &c)) {
      std::fprintf(stderr, "fault_sweep: cannot read the case \"%s\"\n", only.c_str());
      return 2;
    }
    cases.push_back(c);
  } else {
    for (int s = 0; s < SETUPS; ++s) {
      std::printf("clean %s run: calls", setup_names[s]);
      for (int k = 0; k < KINDS; ++k) std::printf(" %s %ld", kind_names[k], refs[s].calls[k]);
      std::printf("\n");
      for (const sweep_case& c : cases_for(static_cast<setup_kind>(s), refs[s])) cases.push_back(c);
    }
  }

  struct tally {
    long run = 0, held = 0;
  };
  std::map<std::string, tally> tallies;  // by kind and fault
  long passed = 0, failed = 0;
  for (const sweep_case& c : cases) {
    fs::path where;
    outcome o = run_case(c, keep, &where);
    std::vector<std::string> bad = problems(c, o, refs[c.setup]);
    tally& t = tallies[std::string(kind_label(c.f)) + " " + fault_label(c.f)];
    ++t.run;
    if (bad.empty()) {
      ++t.held;
      ++passed;
    } else {
      ++failed;
      std::string what;
      for (const std::string& b : bad) what += (what.empty() ? "" : "; ") + b;
      std::printf("FAIL %s: %s %d, stderr \"%s\": %s\n", case_name(c).c_str(),
                  o.exited ? "status" : "signal", o.status, first_line(o.err).c_str(),
                  what.c_str());
    }
    if (!only.empty()) {
      std::printf("%s: %s %d\n--- stderr\n%s--- stdout %zu bytes, data file %s\n",
                  case_name(c).c_str(), o.exited ? "status" : "signal", o.status, o.err.c_str(),
                  o.out.size(),
                  o.data ? (std::to_string(o.data->size()) + " bytes").c_str() : "absent");
      if (keep) std::printf("kept in %s\n", where.c_str());
    }
  }

  for (const auto& [name, t] : tallies)
    std::printf("  %-34s %5ld run %5ld held\n", name.c_str(), t.run, t.held);
  std::printf("%ld passed, %ld failed\n", passed, failed);
  if (!keep) fs::remove_all(base_dir);
  return failed == 0 ? 0 : 1;
}
