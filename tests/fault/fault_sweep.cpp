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
// ENOSPC, EACCES, EINTR, ENOLCK (a lock), null (allocation), zero (a write that takes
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

#include "fake_platform.h"
#include "runtime.h"
#include "temp_dir.h"
#include "whole_run.h"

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

// What a case makes go wrong: one call (the call.at-th of its kind), every
// write coming up short, or every descriptor call interrupted once.
struct fault {
  std::optional<call_fault> call;
  size_t short_write = 0;
  bool storm = false;
};

// How the run starts: in a fresh directory with standard input and output
// on files; in one holding an older data file; with standard output a pipe;
// on a terminal (descriptors 0 and 1 on a pseudo-terminal in raw mode, so
// that both streams are raw); or with descriptor 2 closed, so that the data
// file is first given descriptor 2 and must be moved off it (the run's own
// standard error cannot be seen then).
enum setup_kind {
  SETUP_FRESH,
  SETUP_EXISTING,
  SETUP_PIPE,
  SETUP_TERMINAL,
  SETUP_STDERR_CLOSED,
  SETUPS
};
const char* const setup_names[SETUPS] = {"fresh", "existing", "stdout_pipe", "terminal",
                                         "stderr_closed"};

constexpr const char input_text[] = "0.3,1.5\n";

std::string old_data() {
  std::string s;
  while (s.size() < 100000) s += "older contents of the file, not records of this run\n";
  s.resize(100000);
  return s;
}

// --- the run (in the child) ---

struct shared_counts {
  long calls[CALL_KINDS];
};
shared_counts* shared;  // in memory shared with the children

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
  // Never destroyed: the run ends the process, and its exit-time closing
  // still goes through the table.
  fake_platform fake;
  fake.std_in_memory = false;
  fake.shared_calls = shared->calls;
  if (f.call) fake.faults.push_back(*f.call);
  fake.short_write = f.short_write;
  fake.interrupt_each = f.storm;
  fake_platform_scope scope(fake);
  static char name[] = "quelmarin";
  run_program_as(name);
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
    case ENOLCK: return "ENOLCK";
    default: return std::to_string(e);
  }
}

std::string fault_label(const fault& f) {
  if (f.storm) return "EINTR-storm";
  std::string shortened = "short" + std::to_string(f.short_write);
  if (!f.call) return f.short_write > 0 ? shortened : "none";
  const call_fault& c = *f.call;
  std::string s = c.no_progress ? "zero" : c.kind == CALL_MALLOC ? "null" : errno_name(c.err);
  if (c.sticky) s += "-sticky";
  if (f.short_write > 0) s += "/" + shortened;
  return s;
}

const char* kind_label(const fault& f) {
  return f.storm ? "all" : call_names[f.call ? f.call->kind : CALL_WRITE];
}

std::string case_name(const sweep_case& c) {
  std::string s =
      std::string(setup_names[c.setup]) + ":" + kind_label(c.f) + ":" + fault_label(c.f);
  if (c.f.call) s += ":" + std::to_string(c.f.call->at);
  return s;
}

struct outcome {
  bool exited = false;
  int status = -1;  // exit status, or the signal when !exited
  std::string out, err;
  std::optional<std::string> data;
  std::string sanitizer;  // any sanitizer report file's text
  long calls[CALL_KINDS] = {};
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
  long calls[CALL_KINDS];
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
    bad.push_back("killed by signal " + std::to_string(o.status) + " (" + strsignal(o.status) +
                  ")");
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
    for (size_t i = 0; i + 1 < o.data->size(); ++i)
      records += (*o.data)[i] == '\r' && (*o.data)[i + 1] == '\n';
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
  // The k-th call of the fault's kind, for every k the clean run reaches.
  auto sweep = [&](call_fault f, bool must_complete) {
    for (long k = 1; k <= ref.calls[f.kind]; ++k) {
      f.at = k;
      cases.push_back({setup, fault{f}, must_complete});
    }
  };
  for (int kind = CALL_OPEN; kind <= CALL_LOCK; ++kind) {
    sweep({.kind = static_cast<call_kind>(kind), .err = EIO}, false);
    sweep({.kind = static_cast<call_kind>(kind), .err = EINTR}, true);
  }
  sweep({.kind = CALL_WRITE, .err = ENOSPC}, false);
  sweep({.kind = CALL_WRITE, .no_progress = true}, false);
  sweep({.kind = CALL_WRITE, .err = ENOSPC, .sticky = true}, false);
  sweep({.kind = CALL_READ, .err = EIO, .sticky = true}, false);
  sweep({.kind = CALL_OPEN, .err = EACCES}, false);
  // A file system without locks: the run goes on unlocked, whole.
  sweep({.kind = CALL_LOCK, .err = ENOLCK}, true);
  sweep({.kind = CALL_MALLOC, .err = ENOMEM}, false);
  for (size_t n : {size_t{1}, size_t{7}, size_t{4096}, size_t{8191}})
    cases.push_back({setup, fault{.call = {}, .short_write = n}, true});
  cases.push_back({setup, fault{.call = {}, .storm = true}, true});

  // A disk that fills while a buffer is half written: writes come up short,
  // so a failing one meets a write of which part is already in the file.
  for (size_t n : {size_t{1000}, size_t{4096}}) {
    outcome o = run_case({setup, fault{.call = {}, .short_write = n}, true}, false);
    for (long k = 1; k <= o.calls[CALL_WRITE]; ++k) {
      call_fault full{.kind = CALL_WRITE, .at = k, .err = ENOSPC};
      cases.push_back({setup, fault{full, n}, false});
      full.sticky = true;
      cases.push_back({setup, fault{full, n}, false});
    }
  }
  return cases;
}

// A case as case_name names it.
bool parse_only(const std::string& text, sweep_case* c) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string p; std::getline(in, p, ':');) parts.push_back(p);
  if (parts.size() < 3) return false;
  int setup = -1;
  for (int i = 0; i < SETUPS; ++i)
    if (parts[0] == setup_names[i]) setup = i;
  if (setup < 0) return false;
  c->setup = static_cast<setup_kind>(setup);
  c->f = fault{};
  if (parts[1] == "all" && parts[2] == "EINTR-storm") {
    c->f.storm = true;
    c->must_complete = true;
    return true;
  }
  int kind = -1;
  for (int i = 0; i < CALL_KINDS; ++i)
    if (parts[1] == call_names[i] ||
        (i == CALL_MALLOC && (parts[1] == "_malloc" || parts[1] == "_realloc")))
      kind = i;
  if (kind < 0) return false;
  std::string label = parts[2];
  size_t slash = label.find("/short");
  if (slash != std::string::npos) {
    c->f.short_write = std::stoul(label.substr(slash + 6));
    label.resize(slash);
  }
  if (starts_with(label, "short")) {
    c->f.short_write = std::stoul(label.substr(5));
    c->must_complete = true;
    return true;
  }
  if (parts.size() < 4) return false;
  call_fault f{.kind = static_cast<call_kind>(kind), .at = std::stol(parts[3])};
  if (label.size() > 7 && label.substr(label.size() - 7) == "-sticky") {
    f.sticky = true;
    label.resize(label.size() - 7);
  }
  c->must_complete = false;
  if (label == "zero") {
    f.no_progress = true;
  } else {
    const std::pair<const char*, int> names[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EINTR", EINTR},
        {"ENOMEM", ENOMEM}, {"null", ENOMEM},   {"ENOLCK", ENOLCK}};
    f.err = 0;
    for (const auto& [name, e] : names)
      if (label == name) f.err = e;
    if (f.err == 0) return false;
    c->must_complete = f.err == EINTR || f.err == ENOLCK;
  }
  c->f.call = f;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--only" && i + 1 < argc)
      only = argv[++i];
    else if (a == "--keep")
      keep = true;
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
  // Local, so that a child's exit never removes it.
  temp_dir base("fault_sweep");
  base.keep = keep;
  base_dir = base.path;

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
      for (int k = 0; k < CALL_KINDS; ++k) std::printf(" %s %ld", call_names[k], refs[s].calls[k]);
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
  return failed == 0 ? 0 : 1;
}
