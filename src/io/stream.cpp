// Raw and buffered streams over a descriptor.

#include "stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "memory.h"
#include "platform.h"

namespace {

unix_stream* us(stream* s) { return reinterpret_cast<unix_stream*>(s); }

// What descriptor 1 was when the standard output stream was made (unknown
// when it could not be told: a closed descriptor).
platform_stat standard_output_stat;
bool standard_output_known;

// --- raw ---

ptrdiff_t raw_read(stream* s, void* buf, ptrdiff_t n) {
  return p_read(us(s)->fd, buf, static_cast<size_t>(n));
}

ptrdiff_t raw_write(stream* s, const void* buf, ptrdiff_t n) {
  if (n <= 0) return 0;
  bool failed;
  ptrdiff_t done = p_write_fully(us(s)->fd, static_cast<const char*>(buf), n, &failed);
  return failed ? -1 : done;
}

gfc_offset raw_seek(stream* s, gfc_offset offset, int whence) {
  return static_cast<gfc_offset>(p_lseek(us(s)->fd, offset, whence));
}

gfc_offset raw_tell(stream* s) { return static_cast<gfc_offset>(p_lseek(us(s)->fd, 0, SEEK_CUR)); }

int raw_truncate(stream* s, gfc_offset length) { return p_chsize(us(s)->fd, length); }

int raw_flush(stream*) { return 0; }

int raw_close(stream* s) {
  int fd = us(s)->fd;
  int r = 0;
  if (fd > 2 && p_close(fd) != 0) r = -1;  // never closes fd 0, 1, 2
  free_mem(s);
  return r;
}

// The end as the descriptor finds it; the position stays where it was.
gfc_offset raw_length(stream* st) {
  if (us(st)->file_length == -1) return -1;
  gfc_offset here = stell(st);
  if (here == -1) return -1;
  gfc_offset end = sseek(st, 0, SEEK_END);
  sseek(st, here, SEEK_SET);
  return end;
}

constexpr stream_ops raw_ops{.read = raw_read,
                             .write = raw_write,
                             .seek = raw_seek,
                             .tell = raw_tell,
                             .trunc = raw_truncate,
                             .flush = raw_flush,
                             .length = raw_length,
                             .close = raw_close};

// --- buffered ---

int buf_flush(stream* st) {
  unix_stream* s = us(st);
  s->active = 0;
  if (s->ndirty == 0) return 0;
  if (s->file_length != -1 && s->physical_offset != s->buffer_offset) {
    if (p_lseek(s->fd, s->buffer_offset, SEEK_SET) < 0) return -1;
    s->physical_offset = s->buffer_offset;
  }
  bool failed;
  ptrdiff_t written = p_write_fully(s->fd, s->buffer, s->ndirty, &failed);
  s->physical_offset = s->buffer_offset + static_cast<gfc_offset>(written);
  if (s->file_length != -1 && s->file_length < s->physical_offset)
    s->file_length = s->physical_offset;
  s->ndirty -= static_cast<int>(written);
  if (!failed) s->whole_offset = s->physical_offset;
  if (s->ndirty > 0) {
    // Keep what the descriptor did not take, in order, at the buffer's start,
    // so that later writes cannot overwrite it.
    int saved = errno;
    std::memmove(s->buffer, s->buffer + written, static_cast<size_t>(s->ndirty));
    s->buffer_offset = s->physical_offset;
    errno = saved;
    return -1;
  }
  return failed ? -1 : 0;
}

// Any other write: into the buffer where it fits, the buffer handed over
// first where it does not, a large one straight to the descriptor.
[[gnu::noinline]] ptrdiff_t buf_write_slow(stream* st, const void* data, ptrdiff_t n) {
  unix_stream* s = us(st);
  if (s->ndirty == 0) s->buffer_offset = s->logical_offset;

  if ((s->ndirty > 0 || n <= BUFFER_SIZE / 2) &&
      s->logical_offset + n <= s->buffer_offset + BUFFER_SIZE &&
      s->logical_offset >= s->buffer_offset && s->logical_offset <= s->buffer_offset + s->ndirty) {
    gfc_offset at = s->logical_offset - s->buffer_offset;
    std::memcpy(s->buffer + at, data, static_cast<size_t>(n));
    if (at + n > s->ndirty) s->ndirty = static_cast<int>(at + n);
  } else {
    if (buf_flush(st) != 0) return -1;  // the buffer still holds older bytes
    if (n <= BUFFER_SIZE / 2) {
      std::memcpy(s->buffer, data, static_cast<size_t>(n));
      s->buffer_offset = s->logical_offset;
      s->ndirty += static_cast<int>(n);
    } else {
      if (s->file_length != -1 && s->physical_offset != s->logical_offset) {
        if (p_lseek(s->fd, s->logical_offset, SEEK_SET) < 0) return -1;
        s->physical_offset = s->logical_offset;
      }
      bool failed;
      ptrdiff_t w = p_write_fully(s->fd, static_cast<const char*>(data), n, &failed);
      s->physical_offset += static_cast<gfc_offset>(w);
      s->logical_offset += static_cast<gfc_offset>(w);
      if (!failed) s->whole_offset = s->physical_offset;
      if (s->file_length != -1 && s->logical_offset > s->file_length)
        s->file_length = s->logical_offset;
      return failed ? -1 : w;
    }
  }
  s->logical_offset += static_cast<gfc_offset>(n);
  if (s->file_length != -1 && s->logical_offset > s->file_length)
    s->file_length = s->logical_offset;
  return n;
}

ptrdiff_t buf_write(stream* st, const void* data, ptrdiff_t n) {
  unix_stream* s = us(st);
  // The usual write: more bytes after those the buffer holds, with room.
  if (s->ndirty > 0 && s->logical_offset == s->buffer_offset + s->ndirty &&
      n <= BUFFER_SIZE - s->ndirty) [[likely]] {
    std::memcpy(s->buffer + s->ndirty, data, static_cast<size_t>(n));
    s->ndirty += static_cast<int>(n);
    s->logical_offset += static_cast<gfc_offset>(n);
    if (s->file_length != -1 && s->logical_offset > s->file_length)
      s->file_length = s->logical_offset;
    return n;
  }
  return buf_write_slow(st, data, n);
}

ptrdiff_t buf_read(stream* st, void* dest, ptrdiff_t n) {
  unix_stream* s = us(st);
  char* out = static_cast<char*>(dest);
  if (s->active == 0) s->buffer_offset = s->logical_offset;

  if (s->logical_offset >= s->buffer_offset &&
      s->logical_offset + n <= s->buffer_offset + s->active) {
    std::memcpy(out, s->buffer + (s->logical_offset - s->buffer_offset), static_cast<size_t>(n));
    s->logical_offset += static_cast<gfc_offset>(n);
    return n;
  }

  ptrdiff_t nread = 0;
  if (s->logical_offset >= s->buffer_offset && s->logical_offset < s->buffer_offset + s->active) {
    nread = s->buffer_offset + s->active - s->logical_offset;
    std::memcpy(out, s->buffer + (s->logical_offset - s->buffer_offset),
                static_cast<size_t>(nread));
  }

  gfc_offset p = s->logical_offset + static_cast<gfc_offset>(nread);
  if (s->file_length != -1 && s->physical_offset != p) {
    if (p_lseek(s->fd, p, SEEK_SET) < 0) {
      s->active = 0;
      return -1;
    }
  }
  s->physical_offset = s->buffer_offset = p;

  ptrdiff_t rest = n - nread, got;
  if (rest > BUFFER_SIZE / 2) {
    got = p_read(s->fd, out + nread, static_cast<size_t>(rest));
    s->active = 0;
    if (got < 0) return -1;
    s->physical_offset += static_cast<gfc_offset>(got);
  } else {
    ssize_t r = p_read(s->fd, s->buffer, BUFFER_SIZE);
    if (r < 0) {
      s->active = 0;
      return -1;
    }
    s->active = static_cast<int>(r);
    s->physical_offset += static_cast<gfc_offset>(r);
    got = r < rest ? r : rest;
    std::memcpy(out + nread, s->buffer, static_cast<size_t>(got));
  }
  s->logical_offset += static_cast<gfc_offset>(nread + got);
  return nread + got;
}

gfc_offset buf_seek(stream* st, gfc_offset offset, int whence) {
  unix_stream* s = us(st);
  int64_t target;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = int64_t{s->logical_offset} + offset; break;
    case SEEK_END: target = int64_t{s->file_length} + offset; break;
    default: errno = EINVAL; return -1;
  }
  if (target < 0 || target > INT32_MAX) {
    errno = EINVAL;
    return -1;
  }
  s->logical_offset = static_cast<gfc_offset>(target);
  return s->logical_offset;
}

gfc_offset buf_tell(stream* st) { return us(st)->logical_offset; }

// The file is truncated first and flushed after, so that neither failing
// can leave new bytes in front of old ones: a truncation that fails has
// written nothing, and a flush that fails after it truncates the file back
// to the end of its last complete write.
int buf_truncate(stream* st, gfc_offset length) {
  unix_stream* s = us(st);
  if (p_chsize(s->fd, length) != 0) return -1;
  s->file_length = length;
  if (buf_flush(st) != 0) {
    int saved = errno;
    if (p_chsize(s->fd, s->whole_offset) == 0) s->file_length = s->whole_offset;
    errno = saved;
    return -1;
  }
  s->whole_offset = s->physical_offset > length ? s->physical_offset : length;
  return 0;
}

// Releases the stream without writing out its buffer.
void discard(stream* st) {
  unix_stream* s = us(st);
  // A flush that failed halfway left part of a write in the file: truncate
  // it back to where the last complete write ended.
  if (s->file_length != -1 && s->physical_offset > s->whole_offset) {
    int saved = errno;
    p_chsize(s->fd, s->whole_offset);
    errno = saved;
  }
  free_mem(s->buffer);
  s->buffer = nullptr;
  raw_close(st);
}

int buf_close(stream* st) {
  if (buf_flush(st) != 0) {
    int saved = errno;
    discard(st);
    errno = saved;
    return -1;
  }
  free_mem(us(st)->buffer);
  us(st)->buffer = nullptr;
  return raw_close(st);
}

// A buffered stream's seeks are bookkeeping: the end it would find is the
// length it keeps, buffered bytes included.
gfc_offset buf_length(stream* st) { return us(st)->file_length; }

constexpr stream_ops buf_ops{.read = buf_read,
                             .write = buf_write,
                             .seek = buf_seek,
                             .tell = buf_tell,
                             .trunc = buf_truncate,
                             .flush = buf_flush,
                             .length = buf_length,
                             .close = buf_close};

}  // namespace

namespace {

// known: a descriptor whose kind or position cannot be found is refused
// (null, errno set) instead of being taken for a special file.
stream* make_stream(int fd, int prot, bool known) {
  platform_stat st{};
  bool stat_ok = p_fstat(fd, &st) == 0;
  bool seek_ok = p_lseek(fd, 0, SEEK_CUR) >= 0;
  if (known && (!stat_ok || (st.is_regular && !seek_ok))) return nullptr;
  unix_stream* s = static_cast<unix_stream*>(xcalloc(1, sizeof(unix_stream)));
  s->fd = fd;
  s->prot = prot;
  if (!seek_ok || !stat_ok || !st.is_regular)
    s->file_length = -1;
  else
    s->file_length = st.size > INT32_MAX ? INT32_MAX : static_cast<gfc_offset>(st.size);
  s->special_file = !stat_ok || !st.is_regular;
  s->stat = st;
  s->stat_ok = stat_ok;
  if (platform()._isatty(fd)) {
    s->st.ops = &raw_ops;
  } else {
    s->st.ops = &buf_ops;
    s->buffer = static_cast<char*>(get_mem(BUFFER_SIZE));
  }
  return &s->st;
}

}  // namespace

stream* fd_to_stream(int fd, int prot) { return make_stream(fd, prot, false); }

stream* fd_to_known_stream(int fd, int prot) { return make_stream(fd, prot, true); }

void sdiscard(stream* st) { discard(st); }

stream* input_stream() { return fd_to_stream(0, 1); }

stream* output_stream() {
  platform()._setmode(1, P_O_BINARY);
  stream* s = fd_to_stream(1, 2);
  standard_output_stat = us(s)->stat;
  standard_output_known = us(s)->stat_ok;
  return s;
}

stream* error_stream() {
  platform()._setmode(2, P_O_BINARY);
  return fd_to_stream(2, 2);
}

bool is_seekable(stream* st) { return us(st)->file_length != -1; }

bool is_standard_output(stream* st) {
  const unix_stream* s = us(st);
  return s->stat_ok && standard_output_known &&
         platform()._same_file(&s->stat, &standard_output_stat) != 0;
}

bool is_special(stream* st) { return us(st)->special_file; }

void flush_c_stream(int fd) { std::fflush(fd == 1 ? stdout : stderr); }
