// platform_ops over POSIX: the only code that touches descriptors. The
// page's table (platform_web.cpp) starts from this one.
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace {

// Thin wrappers over the POSIX calls, gathered in one constant table through which the runtime
// reaches the system. They translate between the runtime's own flags and stat record and the
// system's, and otherwise pass arguments and results through. A failed descriptor call returns -1
// with the reason in errno; an interrupted one is not repeated here but by the callers' helpers.
int posix_open(const char* path, int flags, int perm) {
  int oflags = O_CLOEXEC | O_NOCTTY;
  // The access mode is a number in the low two bits, not a set of flags: 0x102 & 3 is 2, read and
  // write, and the 0x100 left over adds O_CREAT below.
  switch (flags & 3) {
    case P_O_RDONLY: oflags |= O_RDONLY; break;
    case P_O_WRONLY: oflags |= O_WRONLY; break;
    default: oflags |= O_RDWR; break;
  }
  if (flags & P_O_CREAT) oflags |= O_CREAT;
  if (flags & P_O_TRUNC) oflags |= O_TRUNC;
  if (flags & P_O_EXCL) oflags |= O_EXCL;
  // no text mode here, so P_O_BINARY needs nothing
  mode_t mode = 0;
  // The process's umask still takes bits away: both permissions give 0666, which a umask of 022
  // turns into 0644.
  if (perm & P_S_IREAD) mode |= S_IRUSR | S_IRGRP | S_IROTH;
  if (perm & P_S_IWRITE) mode |= S_IWUSR | S_IWGRP | S_IWOTH;
  int fd = ::open(path, oflags, mode);
  // Opening a directory read-only succeeds on POSIX; a data file is never one.
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      // Set after the close, which could change errno itself.
      errno = EISDIR;
      return -1;
    }
  }
  return fd;
}

ssize_t posix_read(int fd, void* buf, size_t n) { return ::read(fd, buf, n); }
ssize_t posix_write(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }
off_t posix_lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int posix_chsize(int fd, off_t length) { return ::ftruncate(fd, length); }
int posix_close(int fd) { return ::close(fd); }

int posix_fstat(int fd, platform_stat* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  out->is_regular = S_ISREG(st.st_mode);
  out->size = st.st_size;
  out->has_identity = true;
  out->volume = static_cast<uint64_t>(st.st_dev);
  out->index = static_cast<uint64_t>(st.st_ino);
  return 0;
}

int posix_isatty(int fd) { return ::isatty(fd); }
int posix_setmode(int, int mode) { return mode; }
int posix_dup(int fd) { return ::dup(fd); }
char* posix_getcwd(char* buf, size_t size) { return ::getcwd(buf, size); }
[[noreturn]] void posix_exit(int status) { ::_exit(status); }
int posix_own_console() { return 0; }

// A shared lock needs a descriptor open for reading, an exclusive one a descriptor open for
// writing. These locks belong to the process, so closing any other descriptor of the same file
// drops them too.
int posix_lock(int fd, int exclusive) {
  struct flock whole {};
  whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  return ::fcntl(fd, F_SETLKW, &whole);
}

int posix_same_file(const platform_stat* a, const platform_stat* b) {
  // An inode number is unique only within its device, so both must match.
  return a->is_regular && b->is_regular && a->has_identity && b->has_identity &&
         a->volume == b->volume && a->index == b->index;
}

constexpr platform_ops posix_ops{
    ._open = posix_open,
    ._read = posix_read,
    ._write = posix_write,
    ._lseek = posix_lseek,
    ._chsize = posix_chsize,
    ._close = posix_close,
    ._fstat = posix_fstat,
    ._isatty = posix_isatty,
    ._setmode = posix_setmode,
    ._dup = posix_dup,
    ._malloc = std::malloc,
    ._realloc = std::realloc,
    ._free = std::free,
    ._getcwd = posix_getcwd,
    ._exit = posix_exit,
    ._own_console = posix_own_console,
    ._lock = posix_lock,
    ._same_file = posix_same_file,
    ._unlink = ::unlink,
};

}  // namespace

const platform_ops& posix_platform() { return posix_ops; }

#ifndef __EMSCRIPTEN__
namespace {
// A copy, so an entry replaced through platform() leaves posix_ops unchanged.
platform_ops current = posix_ops;
}  // namespace

platform_ops& platform() { return current; }
const platform_ops& native_platform() { return posix_ops; }
#endif
