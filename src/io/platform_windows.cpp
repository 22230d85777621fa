// platform_ops over the Windows C runtime: the only code of a Windows build
// that touches descriptors. The runtime's flag and permission values are the
// C runtime's own, so they pass through unchanged.
#include "platform.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

// The C runtime's headers make _fstat a macro for one of its variants; here it
// is the table's member.
#undef _fstat

namespace {

static_assert(P_O_RDONLY == _O_RDONLY && P_O_WRONLY == _O_WRONLY && P_O_RDWR == _O_RDWR &&
              P_O_CREAT == _O_CREAT && P_O_TRUNC == _O_TRUNC && P_O_EXCL == _O_EXCL &&
              P_O_BINARY == _O_BINARY && P_S_IREAD == _S_IREAD && P_S_IWRITE == _S_IWRITE);

// Keeps errno: a failed look at a name that is not there must not turn the
// open's own reason into "does not exist".
bool is_directory(const char* path) {
  int saved = errno;
  struct _stat st;
  bool dir = ::_stat(path, &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
  errno = saved;
  return dir;
}

int windows_open(const char* path, int flags, int perm) {
  // Not inherited by child processes, as O_CLOEXEC does on POSIX.
  int fd = ::_open(path, flags | _O_NOINHERIT, perm);
  // The C runtime refuses a directory with EACCES; the report names it as
  // what it is, as on every other platform.
  if (fd < 0 && errno == EACCES && is_directory(path)) errno = EISDIR;
  return fd;
}

// The C runtime counts in unsigned int and answers in int.
unsigned clamp(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<unsigned>(n); }

ssize_t windows_read(int fd, void* buf, size_t n) { return ::_read(fd, buf, clamp(n)); }
ssize_t windows_write(int fd, const void* buf, size_t n) { return ::_write(fd, buf, clamp(n)); }
off_t windows_lseek(int fd, off_t offset, int whence) { return ::_lseek(fd, offset, whence); }
int windows_chsize(int fd, off_t length) { return ::_chsize(fd, length); }
int windows_close(int fd) { return ::_close(fd); }

// The C runtime hands a descriptor's handle over as an integer.
HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

// _fstat leaves the inode 0 on Windows: the identity is the volume and the
// file index. A handle that cannot tell (a pipe, a console) has none.
int windows_fstat(int fd, platform_stat* out) {
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return -1;
  out->is_regular = (st.st_mode & _S_IFREG) != 0;
  out->size = st.st_size;
  BY_HANDLE_FILE_INFORMATION info;
  out->has_identity = out->is_regular && ::GetFileInformationByHandle(handle_of(fd), &info);
  if (out->has_identity) {
    out->volume = info.dwVolumeSerialNumber;
    out->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  } else {
    out->volume = out->index = 0;
  }
  return 0;
}

int windows_isatty(int fd) { return ::_isatty(fd); }
int windows_setmode(int fd, int mode) { return ::_setmode(fd, mode); }
int windows_dup(int fd) { return ::_dup(fd); }
char* windows_getcwd(char* buf, size_t size) {
  return ::_getcwd(buf, static_cast<int>(clamp(size)));
}
void windows_exit(int status) { ::_exit(status); }

// A console started from cmd.exe or another program has that process
// attached too; one opened for a double-clicked program has ours alone.
int windows_own_console() {
  DWORD mode;
  if (!::GetConsoleMode(handle_of(0), &mode) || !::GetConsoleMode(handle_of(1), &mode)) return 0;
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

// LockFileEx waits as long as it takes (_locking gives up after ten
// seconds). A file system without locks answers "not supported".
int windows_lock(int fd, int exclusive) {
  OVERLAPPED from_start{};
  DWORD flags = exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  if (::LockFileEx(handle_of(fd), flags, 0, MAXDWORD, MAXDWORD, &from_start)) return 0;
  switch (::GetLastError()) {
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: errno = ENOTSUP; break;
    case ERROR_INVALID_HANDLE: errno = EBADF; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION: errno = EACCES; break;
    default: errno = EIO; break;
  }
  return -1;
}

// The C runtime's functions are imported from its library, so their
// addresses are no constants of this file: the table holds these.
void* windows_malloc(size_t n) { return std::malloc(n); }
void* windows_realloc(void* p, size_t n) { return std::realloc(p, n); }
void windows_free(void* p) { std::free(p); }
int windows_unlink(const char* path) { return ::_unlink(path); }

int windows_same_file(const platform_stat* a, const platform_stat* b) {
  return a->has_identity && b->has_identity && a->volume == b->volume && a->index == b->index;
}

constexpr platform_ops windows_ops{
    ._open = windows_open,
    ._read = windows_read,
    ._write = windows_write,
    ._lseek = windows_lseek,
    ._chsize = windows_chsize,
    ._close = windows_close,
    ._fstat = windows_fstat,
    ._isatty = windows_isatty,
    ._setmode = windows_setmode,
    ._dup = windows_dup,
    ._malloc = windows_malloc,
    ._realloc = windows_realloc,
    ._free = windows_free,
    ._getcwd = windows_getcwd,
    ._exit = windows_exit,
    ._own_console = windows_own_console,
    ._lock = windows_lock,
    ._same_file = windows_same_file,
    ._unlink = windows_unlink,
};

platform_ops current = windows_ops;

}  // namespace

platform_ops& platform() { return current; }
const platform_ops& native_platform() { return windows_ops; }
