// The record buffer of a unit: the characters of the record being built or
// read, handed to the unit's stream a record at a time.
#pragma once

#include <cassert>
#include <cstddef>

#include "unit.h"

// The record buffer. 0 <= pos <= act <= len.
struct fbuf {
  char* buf;
  size_t len;  // capacity
  size_t act;  // valid characters
  size_t pos;  // current position
};

// The record buffer.
void fbuf_init(io_unit* u, size_t size);
void fbuf_destroy(io_unit* u);
char* fbuf_alloc_grow(io_unit* u, size_t n);
// Reserves n characters at pos: their address, or null (nothing changes)
// when the buffer cannot grow.
inline char* fbuf_alloc(io_unit* u, size_t n) {
  fbuf* f = u->fbuf;
  assert(f != nullptr && f->pos <= f->act && f->act <= f->len);
  if (f->len - f->pos < n) return fbuf_alloc_grow(u, n);
  char* p = f->buf + f->pos;
  f->pos += n;
  if (f->pos > f->act) f->act = f->pos;
  return p;
}
int fbuf_flush_slow(io_unit* u, unit_mode mode);
// Hands the characters before pos to the stream when writing, and keeps
// those after it at the start of the buffer: 0, or -1 when the stream
// refused them (errno tells why; nothing changes).
inline int fbuf_flush(io_unit* u, unit_mode mode) {
  fbuf* f = u->fbuf;
  // A whole record, the usual case when writing: nothing stays behind.
  if (mode == WRITING && f != nullptr && f->pos == f->act && f->pos > 0) {
    if (swrite(u->s, f->buf, static_cast<ptrdiff_t>(f->pos)) < 0) return -1;
    f->act = f->pos = 0;
    return 0;
  }
  return fbuf_flush_slow(u, mode);
}
ptrdiff_t fbuf_reset(io_unit* u);
// Moves pos to offset from the start, pos or act (whence 0, 1, 2): the new
// position, or -1 (nothing changes) for a target outside 0 .. act.
inline ptrdiff_t fbuf_seek(io_unit* u, ptrdiff_t offset, int whence) {
  fbuf* f = u->fbuf;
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
char* fbuf_read(io_unit* u, size_t* n);
int fbuf_getc_refill(io_unit* u);
inline int fbuf_getc(io_unit* u) {
  fbuf* f = u->fbuf;
  if (f->pos < f->act) return static_cast<unsigned char>(f->buf[f->pos++]);
  return fbuf_getc_refill(u);
}
