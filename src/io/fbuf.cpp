// The record buffer of a formatted unit: a record is built here and handed
// to the stream in one piece; input is fetched into it ahead of the reader.
#include "fbuf.h"

#include <cstring>

#include "error.h"
#include "memory.h"
#include "platform.h"

void fbuf_init(io_unit* u, size_t size) {
  if (size == 0) size = 512;
  // Whole before it is the unit's: running out of memory on the way ends the
  // process, whose exit-time closing then finds no half-made buffer.
  fbuf* f = static_cast<fbuf*>(get_mem(sizeof(fbuf)));
  f->buf = nullptr;
  f->buf = static_cast<char*>(get_mem(size));
  f->len = size;
  f->act = f->pos = 0;
  u->fbuf = f;
}

void fbuf_destroy(io_unit* u) {
  if (u->fbuf == nullptr) return;
  free_mem(u->fbuf->buf);
  free_mem(u->fbuf);
  u->fbuf = nullptr;
}

namespace {

// Room for n characters at pos, growing by whole multiples of the capacity.
// False when the memory cannot be had; nothing changes then.
bool fbuf_room(fbuf* f, size_t n) {
  if (f->pos + n <= f->len) return true;
  size_t newlen = f->len * ((f->pos + n) / f->len + 1);
  char* p = static_cast<char*>(platform()._realloc(f->buf, newlen));
  if (p == nullptr) return false;
  f->buf = p;
  f->len = newlen;
  return true;
}

}  // namespace

char* fbuf_alloc_grow(io_unit* u, size_t n) {
  fbuf* f = u->fbuf;
  if (!fbuf_room(f, n)) return nullptr;
  char* p = f->buf + f->pos;
  f->pos += n;
  if (f->pos > f->act) f->act = f->pos;
  return p;
}

int fbuf_flush_slow(io_unit* u, unit_mode mode) {
  fbuf* f = u->fbuf;
  if (f == nullptr) return 0;
  if (mode == WRITING && f->pos > 0) {
    if (swrite(u->s, f->buf, static_cast<ptrdiff_t>(f->pos)) < 0) return -1;
  }
  if (f->pos < f->act) std::memmove(f->buf, f->buf + f->pos, f->act - f->pos);
  f->act -= f->pos;
  f->pos = 0;
  return 0;
}

ptrdiff_t fbuf_reset(io_unit* u) {
  fbuf* f = u->fbuf;
  if (f == nullptr) return 0;
  fbuf_flush(u, u->mode);
  ptrdiff_t r = 0;
  // fbuf_flush moved any unread bytes to the front: they were fetched ahead.
  if (u->mode == READING && f->act > 0) r = -static_cast<ptrdiff_t>(f->act);
  f->pos = f->act = 0;
  return r;
}

char* fbuf_read(io_unit* u, size_t* n) {
  fbuf* f = u->fbuf;
  // Everything fetched has been consumed: start again at the front, so the
  // buffer stays as small as the longest stretch the reader holds on to.
  if (f->pos == f->act) f->pos = f->act = 0;
  if (!fbuf_room(f, *n)) return nullptr;
  if (f->pos + *n > f->act) {
    ptrdiff_t got = sread(u->s, f->buf + f->act, static_cast<ptrdiff_t>(f->pos + *n - f->act));
    if (got < 0) return nullptr;
    f->act += static_cast<size_t>(got);
  }
  *n = f->act - f->pos;
  return f->buf + f->pos;
}

int fbuf_getc_refill(io_unit* u) {
  size_t n = 80;
  char* p = fbuf_read(u, &n);
  if (p == nullptr || n == 0) return -1;
  u->fbuf->pos++;
  return static_cast<unsigned char>(*p);
}
