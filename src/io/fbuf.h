// The record buffer of a unit: the characters of the record being built or
// read, handed to the unit's stream a record at a time.
#pragma once

#include <cassert>
#include <cstddef>

#include "runtime.h"
#include "stream.h"

// The record buffer. 0 <= pos <= act <= len.
struct fbuf {
  char* buf;
  size_t len;  // capacity
  size_t act;  // valid characters
  size_t pos;  // current position
};

// A buffer of size characters (512 for 0), whole or not at all: running out
// of memory on the way ends the process.
fbuf* fbuf_new(size_t size);
void fbuf_free(fbuf* f);  // takes null
char* fbuf_alloc_grow(fbuf* f, size_t n);
// Reserves n characters at pos: their address, or null (nothing changes)
// when the buffer cannot grow.
inline char* fbuf_alloc(fbuf* f, size_t n) {
  assert(f != nullptr && f->pos <= f->act && f->act <= f->len);
  if (f->len - f->pos < n) return fbuf_alloc_grow(f, n);
  char* p = f->buf + f->pos;
  f->pos += n;
  if (f->pos > f->act) f->act = f->pos;
  return p;
}
int fbuf_flush_slow(fbuf* f, stream* s, unit_mode mode);
// Hands the characters before pos to the stream when writing, and keeps
// those after it at the start of the buffer: 0, or -1 when the stream
// refused them (errno tells why; nothing changes).
inline int fbuf_flush(fbuf* f, stream* s, unit_mode mode) {
  // A whole record, the usual case when writing: nothing stays behind.
  if (mode == WRITING && f != nullptr && f->pos == f->act && f->pos > 0) {
    if (swrite(s, f->buf, static_cast<ptrdiff_t>(f->pos)) < 0) return -1;
    f->act = f->pos = 0;
    return 0;
  }
  return fbuf_flush_slow(f, s, mode);
}
// Empties the buffer, flushing it first in mode: minus the count of
// characters that were read ahead of the reader and dropped, else 0.
ptrdiff_t fbuf_reset(fbuf* f, stream* s, unit_mode mode);
// Moves pos to offset from the start, pos or act (whence 0, 1, 2): the new
// position, or -1 (nothing changes) for a target outside 0 .. act.
inline ptrdiff_t fbuf_seek(fbuf* f, ptrdiff_t offset, int whence) {
  ptrdiff_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = static_cast<ptrdiff_t>(f->pos) + offset; break;
    case 2: target = static_cast<ptrdiff_t>(f->act) + offset; break;
    default: return -1;
  }
  if (target < 0 || target > static_cast<ptrdiff_t>(f->act)) return -1;
  f->pos = static_cast<size_t>(target);
  return target;
}
// At least *n characters from pos on, read from the stream as needed: their
// address, with *n set to how many there are (fewer at the end of input), or
// null when the stream or the memory failed.
char* fbuf_read(fbuf* f, stream* s, size_t* n);
int fbuf_getc_refill(fbuf* f, stream* s);
// The next character of input, or -1 at its end or on a failed read.
inline int fbuf_getc(fbuf* f, stream* s) {
  if (f->pos < f->act) return static_cast<unsigned char>(f->buf[f->pos++]);
  return fbuf_getc_refill(f, s);
}
