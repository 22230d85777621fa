// The test platform table.
#include "fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

fake_platform* active = nullptr;

bool is_std(int fd) { return fd >= 0 && fd <= 2; }

bool closed_std(int fd) { return is_std(fd) && active->std_closed[fd]; }

int f_open(const char* path, int flags, int perm) {
  if (active->fault(CALL_OPEN)) return -1;
  return posix_platform()._open(path, flags, perm);
}

ssize_t f_read(int fd, void* buf, size_t n) {
  if (active->fault(CALL_READ, fd)) return -1;
  if (!is_std(fd)) return posix_platform()._read(fd, buf, n);
  if (closed_std(fd)) { errno = EBADF; return -1; }
  if (fd != 0) { errno = EBADF; return -1; }
  fake_platform& f = *active;
  f.read_requests.push_back(n);
  size_t left = f.input.size() - f.input_pos;
  size_t take = std::min(n, left);
  if (f.read_chunk > 0) take = std::min(take, f.read_chunk);
  if (f.input_lines) {
    size_t nl = f.input.find('\n', f.input_pos);
    if (nl != std::string::npos) take = std::min(take, nl + 1 - f.input_pos);
  }
  std::memcpy(buf, f.input.data() + f.input_pos, take);
  f.input_pos += take;
  return static_cast<ssize_t>(take);
}

ssize_t f_write(int fd, const void* buf, size_t n) {
  fake_platform& f = *active;
  if (f.fault(CALL_WRITE, fd)) return -1;
  if (f.fail_fd < 0 || f.fail_fd == fd) {
    if (f.eintr_writes > 0) { --f.eintr_writes; errno = EINTR; return -1; }
    if (f.zero_writes > 0) { --f.zero_writes; return 0; }
    if (f.short_write > 0) n = std::min(n, f.short_write);
  }
  if (!is_std(fd)) {
    ssize_t r = posix_platform()._write(fd, buf, n);
    if (r > 0) {
      f.file_write_sizes.push_back(static_cast<size_t>(r));
      f.write_log.emplace_back(fd, static_cast<size_t>(r));
    }
    return r;
  }
  if (closed_std(fd) || fd == 0) { errno = EBADF; return -1; }
  f.out[fd].append(static_cast<const char*>(buf), n);
  if (fd == 2 && f.pass_stderr) (void)!posix_platform()._write(2, buf, n);
  f.write_sizes[fd].push_back(n);
  f.write_log.emplace_back(fd, n);
  return static_cast<ssize_t>(n);
}

off_t f_lseek(int fd, off_t offset, int whence) {
  if (active->fault(CALL_LSEEK, fd)) return -1;
  if (!is_std(fd)) return posix_platform()._lseek(fd, offset, whence);
  errno = closed_std(fd) ? EBADF : ESPIPE;  // standard streams are pipes or terminals
  return -1;
}

int f_chsize(int fd, off_t length) {
  if (active->fault(CALL_CHSIZE, fd)) return -1;
  if (!is_std(fd)) return posix_platform()._chsize(fd, length);
  errno = EINVAL;
  return -1;
}

int f_close(int fd) {
  if (active->fault(CALL_CLOSE, fd)) return -1;
  if (!is_std(fd)) return posix_platform()._close(fd);
  if (closed_std(fd)) { errno = EBADF; return -1; }
  active->std_closed[fd] = true;
  return 0;
}

int f_fstat(int fd, platform_stat* st) {
  if (active->fault(CALL_FSTAT, fd)) return -1;
  if (!is_std(fd)) return posix_platform()._fstat(fd, st);
  if (closed_std(fd)) { errno = EBADF; return -1; }
  st->is_regular = false;
  st->size = 0;
  return 0;
}

int f_isatty(int fd) {
  if (!is_std(fd)) return posix_platform()._isatty(fd);
  return !closed_std(fd) && active->tty[fd];
}

int f_setmode(int, int mode) { return mode; }

int f_dup(int fd) {
  if (active->fault(CALL_DUP, fd)) return -1;
  return posix_platform()._dup(fd);
}

void* f_malloc(size_t n) {
  if (active->fault(CALL_MALLOC)) return nullptr;
  return posix_platform()._malloc(n);
}

void* f_realloc(void* p, size_t n) {
  if (active->fault(CALL_MALLOC)) return nullptr;
  return posix_platform()._realloc(p, n);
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
    ._getcwd = [](char* buf, size_t n) { return posix_platform()._getcwd(buf, n); },
    ._exit = [](int status) { posix_platform()._exit(status); },
};

}  // namespace

bool fake_platform::fault(call_kind k, int fd) {
  long n = ++calls[k];
  if (fail_at[k] == 0 || n < fail_at[k]) return false;
  if ((k == CALL_READ || k == CALL_WRITE) && fail_fd >= 0 && fd != fail_fd && fd != fail_fd_also)
    return false;
  if (fail_count[k] <= 0) return false;
  --fail_count[k];
  errno = fail_errno[k] != 0 ? fail_errno[k] : EIO;
  return true;
}

fake_platform_scope::fake_platform_scope(fake_platform& f) {
  active = &f;
  platform() = fake_ops;
}

fake_platform_scope::~fake_platform_scope() {
  platform() = posix_platform();
  active = nullptr;
}

fake_platform& current_fake() { return *active; }
