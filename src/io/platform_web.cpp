// platform_ops for the page (WebAssembly): the data file in the module's
// file system in memory, through emscripten's POSIX calls; standard input
// what the student types, awaited line by line (Asyncify); standard output
// and standard error the page's console area. The three behave as a
// terminal does, so that each record shows as it ends.
#include "platform.h"

#include <emscripten.h>

#include <cerrno>
#include <cstring>

namespace {

// What the student sends, at most n bytes of it, into buf; 0 at the end of
// input. The copy never passes buf's n bytes, whatever the page hands over:
// what is beyond them waits here for the next read, as a terminal keeps the
// rest of a long line, so a line of any length is read as the native
// program reads it.
EM_ASYNC_JS(int, page_read, (char* buf, int n), {
  let bytes = Module.quelmarinHeld;
  if (!bytes || !bytes.length) bytes = Uint8Array.from(await Module.quelmarinRead(n));
  const k = Math.min(bytes.length, n);
  HEAPU8.set(bytes.subarray(0, k), buf);
  Module.quelmarinHeld = bytes.subarray(k);
  return k;
});

EM_JS(void, page_write, (int fd, const char* buf, int n),
      { Module.quelmarinWrite(fd, HEAPU8.slice(buf, buf + n)); });

bool is_console(int fd) { return fd >= 0 && fd <= 2; }

ssize_t web_read(int fd, void* buf, size_t n) {
  if (fd != 0) return posix_platform()._read(fd, buf, n);
  if (n == 0) return 0;
  int max = n > 65536 ? 65536 : static_cast<int>(n);
  return page_read(static_cast<char*>(buf), max);
}

ssize_t web_write(int fd, const void* buf, size_t n) {
  if (fd != 1 && fd != 2) return posix_platform()._write(fd, buf, n);
  page_write(fd, static_cast<const char*>(buf), static_cast<int>(n));
  return static_cast<ssize_t>(n);
}

int web_isatty(int fd) { return is_console(fd) ? 1 : posix_platform()._isatty(fd); }

int web_fstat(int fd, platform_stat* st) {
  if (!is_console(fd)) return posix_platform()._fstat(fd, st);
  *st = {};  // a terminal: no file, no identity
  return 0;
}

off_t web_lseek(int fd, off_t offset, int whence) {
  if (is_console(fd)) {
    errno = ESPIPE;
    return -1;
  }
  return posix_platform()._lseek(fd, offset, whence);
}

// One page runs one program at a time: no other run to keep out.
int web_lock(int, int) { return 0; }

platform_ops web_table() {
  platform_ops ops = posix_platform();
  ops._read = web_read;
  ops._write = web_write;
  ops._isatty = web_isatty;
  ops._fstat = web_fstat;
  ops._lseek = web_lseek;
  ops._lock = web_lock;
  return ops;
}

const platform_ops web_ops = web_table();
platform_ops current = web_ops;

}  // namespace

platform_ops& platform() { return current; }
const platform_ops& native_platform() { return web_ops; }
