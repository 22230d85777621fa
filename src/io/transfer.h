// Data-transfer statements: their begin, item and done calls (runtime.h),
// and what they offer the item editors: characters reserved in the current
// record, record ends, and the end of the file.
#pragma once

#include <cassert>
#include <cstddef>

#include "fbuf.h"

char* write_block_slow(st_parameter_dt* dtp, size_t n);
// Reserves n characters at the current position of the record: a pointer to
// fill, or null when the record cannot take them (the error is reported).
inline char* write_block(st_parameter_dt* dtp, size_t n) {
  io_unit* u = dtp->u.current_unit;
  assert(u != nullptr && u->fbuf != nullptr);  // only a begun statement writes
  fbuf* f = u->fbuf;
  // Room in the record and in the buffer: the usual case, in line.
  if (u->bytes_left >= 0 && static_cast<size_t>(u->bytes_left) >= n && f->len - f->pos >= n) {
    u->bytes_left -= static_cast<int32_t>(n);
    char* p = f->buf + f->pos;
    f->pos += n;
    if (f->pos > f->act) f->act = f->pos;
    return p;
  }
  return write_block_slow(dtp, n);
}
void next_record(st_parameter_dt* dtp, int done);
void hit_eof(st_parameter_dt* dtp);
// The unit's output could not all be written: the statement fails with
// LIBERROR_OS (the system's text), and the unit is marked so that nothing
// more is written for it at exit and it is not reported again.
void output_failed(io_unit* u, st_parameter_common* cmp);
