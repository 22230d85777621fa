// The tests' platform table.
#include "fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Sends each call of the platform table either to state in memory or to the native table, chosen
// by descriptor number and by the flags of the active fake. Calls that can fail ask fault() first,
// so an injected failure comes before any data moves. Files in memory are reached in two steps: a
// descriptor gives a name and a position, and the name gives the contents, which all descriptors
// on that name share. A fake_platform_scope must exist while the table is in use, since it sets
// the pointer these functions read.
const char* const call_names[CALL_KINDS] = {"_open",   "_read",           "_write", "_lseek",
                                            "_chsize", "_close",          "_fstat", "_dup",
                                            "_lock",   "_malloc/_realloc"};

namespace {

// Null outside a fake_platform_scope; the functions below dereference it unchecked.
fake_platform* active = nullptr;

const platform_ops& real() { return native_platform(); }

// Descriptors the fake serves itself; the rest go to POSIX.
bool std_fd(int fd) { return active->std_in_memory && fd >= 0 && fd <= 2; }
fake_platform::open_file* memory_file(int fd) {
  if (!active->files_in_memory) return nullptr;
  auto it = active->open_files.find(fd);
  return it == active->open_files.end() ? nullptr : &it->second;
}
// With files in memory, a number above 2 never reaches the host even when nothing is open on it,
// so a stale descriptor gives EBADF instead of touching one of the test process's own.
bool real_fd(int fd) { return !std_fd(fd) && !(active->files_in_memory && fd > 2); }

bool closed_std(int fd) { return std_fd(fd) && active->std_closed[fd]; }

int bad_descriptor() {
  errno = EBADF;
  return -1;
}

int memory_open(const char* path, int flags) {
  fake_platform& f = *active;
  auto file = f.files.find(path);
  if (file == f.files.end()) {
    if (!(flags & P_O_CREAT)) {
      errno = ENOENT;
      return -1;
    }
    file = f.files.emplace(path, "").first;
  } else if ((flags & P_O_CREAT) && (flags & P_O_EXCL)) {
    errno = EEXIST;
    return -1;
  }
  if (flags & P_O_TRUNC) file->second.clear();
  // Takes the lowest free number, as POSIX does: with 3 and 5 open, the next file gets 4.
  int fd = 3;
  while (f.open_files.count(fd) != 0) ++fd;
  // The low two bits are the access mode, which f_read and f_write compare with P_O_WRONLY and
  // P_O_RDONLY.
  f.open_files[fd] = {path, 0, flags & 3};
  return fd;
}

int f_unlink(const char* path) {
  if (!active->files_in_memory) return real()._unlink(path);
  if (active->files.erase(path) == 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

int f_open(const char* path, int flags, int perm) {
  if (active->fault(CALL_OPEN)) return -1;
  if (active->files_in_memory) return memory_open(path, flags);
  return real()._open(path, flags, perm);
}

// Delivers the smallest of the request, the input left, read_chunk and the rest of the line. With
// input_lines set, "ab\ncd\n" comes as 3 bytes, 3 bytes, then 0 for end of file. The request is
// logged before it is trimmed.
ssize_t read_input(void* buf, size_t n) {
  fake_platform& f = *active;
  f.read_requests.push_back(n);
  size_t take = std::min(n, f.input.size() - f.input_pos);
  if (f.read_chunk > 0) take = std::min(take, f.read_chunk);
  if (f.input_lines) {
    size_t nl = f.input.find('\n', f.input_pos);
    if (nl != std::string::npos) take = std::min(take, nl + 1 - f.input_pos);
  }
  std::memcpy(buf, f.input.data() + f.input_pos, take);
  f.input_pos += take;
  return static_cast<ssize_t>(take);
}

ssize_t f_read(int fd, void* buf, size_t n) {
  bool no_progress = false;
  if (active->fault(CALL_READ, fd, &no_progress)) return no_progress ? 0 : -1;
  if (real_fd(fd)) return real()._read(fd, buf, n);
  if (std_fd(fd)) return fd == 0 && !closed_std(fd) ? read_input(buf, n) : bad_descriptor();
  fake_platform::open_file* o = memory_file(fd);
  if (o == nullptr || o->access == P_O_WRONLY) return bad_descriptor();
  const std::string& data = active->files[o->name];
  // f_lseek can leave the position beyond the end; without this test the unsigned subtraction
  // would wrap to a huge count.
  size_t take = o->pos < data.size() ? std::min(n, data.size() - o->pos) : 0;
  std::memcpy(buf, data.data() + o->pos, take);
  o->pos += take;
  return static_cast<ssize_t>(take);
}

ssize_t f_write(int fd, const void* buf, size_t n) {
  fake_platform& f = *active;
  bool no_progress = false;
  if (f.fault(CALL_WRITE, fd, &no_progress)) return no_progress ? 0 : -1;
  // Trimmed before the branches, so real descriptors see short writes too.
  if (f.short_write > 0) n = std::min(n, f.short_write);
  ssize_t r;
  if (real_fd(fd)) {
    r = real()._write(fd, buf, n);
  } else if (std_fd(fd)) {
    if (closed_std(fd) || fd == 0) return bad_descriptor();
    f.out[fd].append(static_cast<const char*>(buf), n);
    if (fd == 2 && f.pass_stderr) (void)!real()._write(2, buf, n);
    f.write_sizes[fd].push_back(n);
    f.write_log.emplace_back(fd, n);
    return static_cast<ssize_t>(n);
  } else {
    fake_platform::open_file* o = memory_file(fd);
    if (o == nullptr || o->access == P_O_RDONLY) return bad_descriptor();
    std::string& data = f.files[o->name];
    // Grows the file but never shrinks it. Writing 3 bytes at position 10 of a 4-byte file makes
    // it 13 long, with bytes 4 to 9 zero.
    if (data.size() < o->pos + n) data.resize(o->pos + n);
    std::memcpy(data.data() + o->pos, buf, n);
    o->pos += n;
    r = static_cast<ssize_t>(n);
  }
  // Writes to standard descriptors in memory have returned above with their own log entries;
  // failed and empty writes are not logged here.
  if (r > 0) {
    f.file_write_sizes.push_back(static_cast<size_t>(r));
    f.write_log.emplace_back(fd, static_cast<size_t>(r));
  }
  return r;
}

off_t f_lseek(int fd, off_t offset, int whence) {
  if (active->fault(CALL_LSEEK, fd)) return -1;
  if (real_fd(fd)) return real()._lseek(fd, offset, whence);
  if (std_fd(fd)) {
    errno = closed_std(fd) ? EBADF : ESPIPE;  // standard streams are pipes or terminals
    return -1;
  }
  fake_platform::open_file* o = memory_file(fd);
  if (o == nullptr) return bad_descriptor();
  off_t base = whence == SEEK_SET   ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(o->pos)
                                    : static_cast<off_t>(active->files[o->name].size());
  // Only a negative position is refused. One past the end is kept, and the file grows only when
  // something is written there.
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  o->pos = static_cast<size_t>(base + offset);
  return base + offset;
}

int f_chsize(int fd, off_t length) {
  if (active->fault(CALL_CHSIZE, fd)) return -1;
  if (real_fd(fd)) return real()._chsize(fd, length);
  fake_platform::open_file* o = memory_file(fd);
  // Standard descriptors in memory have no entry in open_files, so they fail here as well.
  if (o == nullptr || length < 0) {
    errno = EINVAL;
    return -1;
  }
  active->files[o->name].resize(static_cast<size_t>(length));
  return 0;
}

int release(int fd) {
  if (real_fd(fd)) return real()._close(fd);
  if (std_fd(fd)) {
    if (closed_std(fd)) return bad_descriptor();
    active->std_closed[fd] = true;
    return 0;
  }
  return active->open_files.erase(fd) == 1 ? 0 : bad_descriptor();
}

int f_close(int fd) {
  if (active->fault(CALL_CLOSE, fd)) {
    // release() may set errno itself, which would hide the injected error.
    int err = errno;
    release(fd);
    errno = err;
    return -1;
  }
  return release(fd);
}

// A file in memory is known by its name, on a volume of its own.
platform_stat memory_stat(const std::string& name) {
  return {true, static_cast<int64_t>(active->files[name].size()), true, 1,
          std::hash<std::string>{}(name)};
}

int f_fstat(int fd, platform_stat* st) {
  if (active->fault(CALL_FSTAT, fd)) return -1;
  if (real_fd(fd)) return real()._fstat(fd, st);
  if (std_fd(fd)) {
    if (closed_std(fd)) return bad_descriptor();
    if (fd == 1 && !active->stdout_file.empty())
      *st = memory_stat(active->stdout_file);
    else
      *st = platform_stat{false, 0, false, 0, 0};
    return 0;
  }
  fake_platform::open_file* o = memory_file(fd);
  if (o == nullptr) return bad_descriptor();
  *st = memory_stat(o->name);
  return 0;
}

int f_isatty(int fd) {
  if (real_fd(fd)) return real()._isatty(fd);
  return std_fd(fd) && !closed_std(fd) && active->tty[fd];
}

int f_setmode(int, int mode) { return mode; }

int f_lock(int fd, int exclusive) {
  if (active->fault(CALL_LOCK, fd)) return -1;
  if (real_fd(fd)) return real()._lock(fd, exclusive);
  if (std_fd(fd) && closed_std(fd)) return bad_descriptor();
  // Any open descriptor gets its lock at once; contention is not modelled, and only a fault makes
  // it fail.
  return memory_file(fd) != nullptr || std_fd(fd) ? 0 : bad_descriptor();
}

int f_dup(int fd) {
  if (active->fault(CALL_DUP, fd)) return -1;
  if (memory_file(fd) != nullptr) {
    errno = EMFILE;  // files in memory are never moved
    return -1;
  }
  return real()._dup(fd);
}

void* f_malloc(size_t n) {
  if (active->fault(CALL_MALLOC)) return nullptr;
  return real()._malloc(n);
}

void* f_realloc(void* p, size_t n) {
  // The old block stays valid and owned by the caller, as when realloc fails.
  if (active->fault(CALL_MALLOC)) return nullptr;
  return real()._realloc(p, n);
}

const platform_ops fake_ops{
    ._open = f_open,
    ._read = f_read,
    ._write = f_write,
    ._lseek = f_lseek,
    ._chsize = f_chsize,
    ._close = f_close,
    ._fstat = f_fstat,
    ._isatty = f_isatty,
    ._setmode = f_setmode,
    ._dup = f_dup,
    ._malloc = f_malloc,
    ._realloc = f_realloc,
    ._free = std::free,
    ._getcwd = [](char* buf, size_t n) { return native_platform()._getcwd(buf, n); },
    ._exit = [](int status) { native_platform()._exit(status); },
    ._own_console = [] { return static_cast<int>(active->own_console); },
    ._lock = f_lock,
    ._same_file = [](const platform_stat* a,
                     const platform_stat* b) { return native_platform()._same_file(a, b); },
    ._unlink = f_unlink};

}  // namespace

bool fake_platform::fault(call_kind k, int fd, bool* no_progress) {
  // Interrupted and failed calls are counted too. With interrupt_each, calls 1 and 3 of a kind are
  // interrupted, so a fault at 3 hits call 4.
  long n = ++calls[k];
  if (shared_calls != nullptr) shared_calls[k] = n;
  if (interrupt_each && k != CALL_MALLOC) {
    interrupted[k] = !interrupted[k];  // the call made again goes through
    if (interrupted[k]) {
      errno = EINTR;
      return true;
    }
  }
  for (call_fault& f : faults) {
    // `at` is a lower bound and `count` a budget: at 3 with count 2 fails calls 3 and 4. Calls on
    // other descriptors leave the budget alone but still advance n.
    if (f.kind != k || n < f.at || f.count <= 0 || (f.fd >= 0 && f.fd != fd)) continue;
    --f.count;
    // Pins the fault to the descriptor just hit, with a budget that does not run out in practice.
    if (f.sticky) {
      f.fd = fd;
      f.count = LONG_MAX;
    }
    // Only f_read and f_write pass the pointer; for other kinds the fault fails with err.
    if (f.no_progress && no_progress != nullptr) {
      *no_progress = true;
    } else {
      errno = f.err;
    }
    return true;
  }
  return false;
}

// Keeps a pointer to f, so f must outlive the scope.
fake_platform_scope::fake_platform_scope(fake_platform& f) {
  active = &f;
  platform() = fake_ops;
}

// Puts back the native table, not the one found at construction, so scopes must not be nested. The
// table goes first, so that it never holds the fake's functions while active is null.
fake_platform_scope::~fake_platform_scope() {
  platform() = native_platform();
  active = nullptr;
}
