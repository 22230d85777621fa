// Streams: a table of operations over a descriptor, raw on a terminal and
// buffered (BUFFER_SIZE bytes) everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"

struct stream;

using gfc_offset = int32_t;  // file offsets of the runtime

struct stream_ops {
  ptrdiff_t (*read)(stream* s, void* buf, ptrdiff_t n);
  ptrdiff_t (*write)(stream* s, const void* buf, ptrdiff_t n);
  gfc_offset (*seek)(stream* s, gfc_offset offset, int whence);
  gfc_offset (*tell)(stream* s);
  int (*trunc)(stream* s, gfc_offset length);
  int (*flush)(stream* s);
  gfc_offset (*length)(stream* s);  // where the file ends; -1 unless seekable
  // Writes out the buffer, then closes the descriptor and releases the
  // stream, always: 0, or -1 when either failed (errno tells why). Bytes the
  // buffer could not write out are dropped, as sdiscard drops them.
  int (*close)(stream* s);
};

struct stream {
  const stream_ops* ops;
};

inline constexpr int BUFFER_SIZE = 8192;

struct unix_stream {
  stream st;
  gfc_offset buffer_offset;    // file position of buffer[0]
  gfc_offset physical_offset;  // where the descriptor stands
  gfc_offset logical_offset;   // the next byte the unit reads or writes
  gfc_offset file_length;      // -1 unless a seekable regular file
  char* buffer;                // null for a raw stream
  int fd;
  int active;  // bytes of read data in buffer
  int prot;    // 1 read, 2 write, 3 both
  int ndirty;  // bytes written into buffer, not yet on the descriptor
  bool special_file;
  gfc_offset whole_offset;  // the file holds complete writes up to here
  platform_stat stat;       // what the descriptor was when the stream was made
  bool stat_ok;
};

inline ptrdiff_t sread(stream* s, void* buf, ptrdiff_t n) { return s->ops->read(s, buf, n); }
inline ptrdiff_t swrite(stream* s, const void* buf, ptrdiff_t n) {
  return s->ops->write(s, buf, n);
}
inline gfc_offset sseek(stream* s, gfc_offset off, int whence) {
  return s->ops->seek(s, off, whence);
}
inline gfc_offset stell(stream* s) { return s->ops->tell(s); }
inline int struncate(stream* s, gfc_offset len) { return s->ops->trunc(s, len); }
inline int sflush(stream* s) { return s->ops->flush(s); }
inline gfc_offset file_length(stream* s) { return s->ops->length(s); }
inline int sclose(stream* s) { return s->ops->close(s); }

// Room to build the next n bytes of a buffered stream in place, right after
// those it holds: their address where a write of n bytes would go there
// (swrite's usual case), or null. Nothing there is the stream's until
// scommit; the stream meanwhile must not be used.
inline char* swindow(stream* st, ptrdiff_t n) {
  unix_stream* s = reinterpret_cast<unix_stream*>(st);
  if (s->buffer == nullptr) return nullptr;  // a raw stream
  const bool fits = s->ndirty > 0 ? s->logical_offset == s->buffer_offset + s->ndirty &&
                                        n <= BUFFER_SIZE - s->ndirty
                                  : n <= BUFFER_SIZE / 2;
  return fits ? s->buffer + s->ndirty : nullptr;
}
// The first n bytes of the window are written, as swrite would have
// written them there.
inline void scommit(stream* st, ptrdiff_t n) {
  unix_stream* s = reinterpret_cast<unix_stream*>(st);
  if (s->ndirty == 0) s->buffer_offset = s->logical_offset;
  s->ndirty += static_cast<int>(n);
  s->logical_offset += static_cast<gfc_offset>(n);
  if (s->file_length != -1 && s->logical_offset > s->file_length)
    s->file_length = s->logical_offset;
}

stream* fd_to_stream(int fd, int prot);
// The same for a file just opened, which must be known for what it is: null
// (errno set) when its status or, for a regular file, its position cannot
// be had, since a file taken for a special one would never be truncated.
stream* fd_to_known_stream(int fd, int prot);
// Releases a stream whose buffer could not be written out, discarding those
// bytes and truncating a file back to the end of its last complete write; the
// descriptor is closed unless it is 0, 1 or 2.
void sdiscard(stream* s);
stream* input_stream();
stream* output_stream();
stream* error_stream();
bool is_seekable(stream* s);
bool is_special(stream* s);
// Is the stream's file the very file that descriptor 1 wrote to when the
// standard output stream was made (the same file under any name)?
bool is_standard_output(stream* s);
void flush_c_stream(int fd);
// Output other code may have left in the C library's own streams of
// standard output and error goes before the unit's.
inline void flush_if_preconnected(stream* s) {
  int fd = reinterpret_cast<unix_stream*>(s)->fd;
  if (fd == 1 || fd == 2) flush_c_stream(fd);
}
