// The system calls of the runtime. Every descriptor operation and every
// allocation goes through one replaceable table, so that tests can make any
// of them fail, shorten or interrupt it: platform.cpp fills it over POSIX,
// platform_windows.cpp over the Windows C runtime, and platform_web.cpp, for
// the page (WebAssembly), over the POSIX one with the console the page's.
#pragma once

#include <sys/types.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>

// _open flags, as the runtime asks for them.
enum : int {
  P_O_RDONLY = 0,
  P_O_WRONLY = 1,
  P_O_RDWR = 2,
  P_O_CREAT = 0x100,
  P_O_TRUNC = 0x200,
  P_O_EXCL = 0x400,
  P_O_BINARY = 0x8000,
};
// _open permission bits for a created file.
enum : int { P_S_IREAD = 0x100, P_S_IWRITE = 0x80 };

struct platform_stat {
  bool is_regular;
  int64_t size;
  // Which file it is, where the system can tell: device and inode on
  // POSIX, volume serial number and file index on Windows.
  bool has_identity;
  uint64_t volume, index;
};

struct platform_ops {
  int (*_open)(const char* path, int flags, int perm);
  ssize_t (*_read)(int fd, void* buf, size_t n);
  ssize_t (*_write)(int fd, const void* buf, size_t n);
  off_t (*_lseek)(int fd, off_t offset, int whence);
  int (*_chsize)(int fd, off_t length);
  int (*_close)(int fd);
  int (*_fstat)(int fd, platform_stat* st);
  int (*_isatty)(int fd);
  int (*_setmode)(int fd, int mode);  // text or binary; POSIX has no such thing
  int (*_dup)(int fd);
  void* (*_malloc)(size_t n);
  void* (*_realloc)(void* p, size_t n);
  void (*_free)(void* p);
  char* (*_getcwd)(char* buf, size_t size);
  void (*_exit)(int status);  // ends the process at once, without exit-time actions
  // Nonzero when standard input and output are a console window that no
  // other process shares: one the system opened for this run alone (a
  // double click), which closes with it. Never so on POSIX.
  int (*_own_console)();
  // Waits for a lock on the whole file, exclusive or shared, held until the
  // descriptor is closed: one run at a time writes a data file.
  int (*_lock)(int fd, int exclusive);
  // Nonzero when two results of _fstat are one regular file.
  int (*_same_file)(const platform_stat* a, const platform_stat* b);
  int (*_unlink)(const char* path);  // removes a named file (CLOSE with STATUS "delete")
};

// The table in force; native_platform() is the real one.
platform_ops& platform();
const platform_ops& native_platform();
#ifndef _WIN32
// The POSIX calls, which the page's table (WebAssembly) builds on.
const platform_ops& posix_platform();
#endif

// The calls as the runtime makes them: one that a signal interrupts is made
// again. An interrupted _close is not: the descriptor is gone whatever it
// says, so it counts as closed.
template <typename Call>
inline auto retry_interrupted(Call call) {
  decltype(call()) r;
  do r = call();
  while (r == -1 && errno == EINTR);
  return r;
}
inline int p_open(const char* path, int flags, int perm) {
  return retry_interrupted([&] { return platform()._open(path, flags, perm); });
}
inline ssize_t p_read(int fd, void* buf, size_t n) {
  return retry_interrupted([&] { return platform()._read(fd, buf, n); });
}
inline off_t p_lseek(int fd, off_t offset, int whence) {
  return retry_interrupted([&] { return platform()._lseek(fd, offset, whence); });
}
inline int p_chsize(int fd, off_t length) {
  return retry_interrupted([&] { return platform()._chsize(fd, length); });
}
inline int p_fstat(int fd, platform_stat* st) {
  return retry_interrupted([&] { return platform()._fstat(fd, st); });
}
inline int p_lock(int fd, int exclusive) {
  return retry_interrupted([&] { return platform()._lock(fd, exclusive); });
}
inline int p_dup(int fd) {
  return retry_interrupted([&] { return platform()._dup(fd); });
}
// Writes n bytes, repeating on interruptions and short counts. Returns the
// number written; *failed is set when it stopped early (errno tells why). A
// descriptor that accepts nothing without an error is a failure too, never a
// loop without end.
inline ptrdiff_t p_write_fully(int fd, const char* buf, ptrdiff_t n, bool* failed) {
  ptrdiff_t done = 0;
  *failed = false;
  while (done < n) {
    ssize_t w = platform()._write(fd, buf + done, static_cast<size_t>(n - done));
    if (w > 0) {
      done += w;
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      if (w == 0) errno = EIO;
      *failed = true;
      break;
    }
  }
  return done;
}
inline int p_close(int fd) {
  int r = platform()._close(fd);
  return r == -1 && errno == EINTR ? 0 : r;
}
