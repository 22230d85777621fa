// The record buffer of a formatted unit: a record is built here and handed
// to the stream in one piece; input is fetched into it ahead of the reader.
#include "fbuf.h"

#include <cstring>

#include "memory.h"
#include "platform.h"

fbuf* fbuf_new(size_t size) {
  if (size == 0) size = 512;
  // Whole before it is the unit's: running out of memory on the way ends the
  // process, whose exit-time closing then finds no half-made buffer.
  fbuf* f = static_cast<fbuf*>(get_mem(sizeof(fbuf)));
  f->buf = nullptr;
  f->buf = static_cast<char*>(get_mem(size));
  f->len = size;
  f->act = f->pos = 0;
  return f;
}

void fbuf_free(fbuf* f) {
  if (f == nullptr) return;
  free_mem(f->buf);
  free_mem(f);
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

char* fbuf_alloc_grow(fbuf* f, size_t n) {
  if (!fbuf_room(f, n)) return nullptr;
  char* p = f->buf + f->pos;
  f->pos += n;
  if (f->pos > f->act) f->act = f->pos;
  return p;
}

int fbuf_flush_slow(fbuf* f, stream* s, unit_mode mode) {
  if (f == nullptr) return 0;
  if (mode == WRITING && f->pos > 0) {
    if (swrite(s, f->buf, static_cast<ptrdiff_t>(f->pos)) < 0) return -1;
  }
  if (f->pos < f->act) std::memmove(f->buf, f->buf + f->pos, f->act - f->pos);
  f->act -= f->pos;
  f->pos = 0;
  return 0;
}

ptrdiff_t fbuf_reset(fbuf* f, stream* s, unit_mode mode) {
  if (f == nullptr) return 0;
  fbuf_flush(f, s, mode);
  ptrdiff_t r = 0;
  // fbuf_flush moved any unread bytes to the front: they were fetched ahead.
  if (mode == READING && f->act > 0) r = -static_cast<ptrdiff_t>(f->act);
  f->pos = f->act = 0;
  return r;
}

char* fbuf_read(fbuf* f, stream* s, size_t* n) {
  // Everything fetched has been consumed: start again at the front, so the
  // buffer stays as small as the longest stretch the reader holds on to.
  if (f->pos == f->act) f->pos = f->act = 0;
  if (!fbuf_room(f, *n)) return nullptr;
  if (f->pos + *n > f->act) {
    ptrdiff_t got = sread(s, f->buf + f->act, static_cast<ptrdiff_t>(f->pos + *n - f->act));
    if (got < 0) return nullptr;
    f->act += static_cast<size_t>(got);
  }
  *n = f->act - f->pos;
  return f->buf + f->pos;
}

int fbuf_getc_refill(fbuf* f, stream* s) {
  size_t n = 80;
  char* p = fbuf_read(f, s, &n);
  if (p == nullptr || n == 0) return -1;
  f->pos++;
  return static_cast<unsigned char>(*p);
}
