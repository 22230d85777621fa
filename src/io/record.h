// The record of a data-transfer statement, as the item editors see it:
// characters reserved at the current position, the end of a record, the
// end of the file.
#pragma once

#include <cassert>
#include <cstddef>

#include "unit.h"

// A unit's record begins: it may take up to its record length.
inline void pre_position(io_unit* u) {
  if (!u->current_record) {
    u->bytes_left = u->recl;
    u->current_record = true;
  }
}

char* write_block_slow(st_parameter_dt* dtp, size_t n);
// Reserves n characters at the current position of the record: a pointer to
// fill; a record that cannot take them fails the statement.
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
// A WRITE whose record of width characters can be built in place, in its
// stream's buffer where swrite would put it: looked at once, as the
// statement begins, for a new record that the unit's record length allows;
// its fields then take their characters without asking each (fields), and
// its end hands the stream nothing but the count (end_written_record).
inline void build_record_in_place(st_parameter_dt* dtp, size_t width) {
  const io_unit* u = dtp->u.current_unit;
  if (dtp->u.mode != WRITING || u->fbuf->act != 0 || u->bytes_left < static_cast<int64_t>(width))
    return;
  char* p = swindow(u->s, static_cast<ptrdiff_t>(width) + 2);
  dtp->u.record_start = dtp->u.record_out = p;
}
// The next n characters of a record built in place, or write_block's.
inline char* record_field(st_parameter_dt* dtp, size_t n) {
  char* p = dtp->u.record_out;
  if (p == nullptr) return write_block(dtp, n);
  dtp->u.record_out = p + n;
  return p;
}
// A record built in place goes on in the record buffer, for anything but
// the fields it was built for.
void record_out_of_place(st_parameter_dt* dtp);

// Ends the record: CR LF and the whole record to the stream when writing,
// the rest of the line when reading. done: the statement ends with it.
void next_record(st_parameter_dt* dtp, int done);
// The end of the record a WRITE statement ends with: CR LF and the whole
// record to the stream, the usual way in line (next_record's otherwise).
inline void end_written_record(st_parameter_dt* dtp) {
  io_unit* u = dtp->u.current_unit;
  fbuf* f = u->fbuf;
  u->current_record = false;
  if (char* p = dtp->u.record_out) {  // built in place: now the stream's
    p[0] = '\r';
    p[1] = '\n';
    scommit(u->s, p + 2 - dtp->u.record_start);
    dtp->u.record_out = nullptr;
    u->read_bad = false;
    return;
  }
  if (f->pos == f->act && f->len - f->act >= 2) [[likely]] {
    f->buf[f->act] = '\r';
    f->buf[f->act + 1] = '\n';
    f->pos = f->act += 2;
    u->read_bad = false;
    // The whole record goes to the stream in one piece; a refused write is
    // reported, or the record would be lost while the run ends as a success.
    if (swrite(u->s, f->buf, static_cast<ptrdiff_t>(f->pos)) < 0) output_failed(u, &dtp->common);
    f->act = f->pos = 0;
    return;
  }
  next_record(dtp, 1);  // from the end of what the record holds
}

// The reader found no more input: the statement's end of file.
[[noreturn]] void hit_eof(st_parameter_dt* dtp);
