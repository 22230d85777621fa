// Units, their connection properties and record buffers, the unit table, and
// the record operations offered to the item editors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime.h"
#include "stream.h"

enum unit_access : int32_t {
  ACCESS_SEQUENTIAL, ACCESS_DIRECT, ACCESS_APPEND, ACCESS_STREAM, ACCESS_UNSPECIFIED
};
enum unit_action : int32_t { ACTION_READ, ACTION_WRITE, ACTION_READWRITE, ACTION_UNSPECIFIED };
enum unit_delim : int32_t { DELIM_NONE, DELIM_APOSTROPHE, DELIM_QUOTE, DELIM_UNSPECIFIED };
enum unit_form : int32_t { FORM_FORMATTED, FORM_UNFORMATTED, FORM_UNSPECIFIED };
enum unit_status : int32_t {
  STATUS_UNKNOWN, STATUS_OLD, STATUS_NEW, STATUS_SCRATCH, STATUS_REPLACE, STATUS_UNSPECIFIED
};
enum unit_decimal : int32_t { DECIMAL_POINT, DECIMAL_COMMA, DECIMAL_UNSPECIFIED };
enum unit_endfile : int32_t { NO_ENDFILE, AT_ENDFILE, AFTER_ENDFILE };
enum close_status : int32_t { CLOSE_DELETE = 0, CLOSE_KEEP = 1, CLOSE_UNSPECIFIED = 2 };

// Connection properties, as OPEN settles them.
struct unit_flags {
  unit_access access;
  unit_action action;
  unit_delim delim;
  unit_form form;
  unit_status status;
  bool has_recl;  // RECL was given
  unit_decimal decimal;
  unit_sign sign;
};

// The record buffer. 0 <= pos <= act <= len.
struct fbuf {
  char* buf;
  size_t len;  // capacity
  size_t act;  // valid characters
  size_t pos;  // current position
};

using fbuf_t = fbuf;

struct format_hash_entry {
  char* key;
  int32_t key_len;
  format_data* hashed_fmt;
};
inline constexpr int FORMAT_HASH_SIZE = 16;

struct io_unit {
  int32_t unit_number;
  stream* s;  // null while not connected
  bool read_bad;        // a WRITE left its record open: no READ until it ends
  bool current_record;  // a record is in progress
  unit_endfile endfile;
  unit_mode mode;  // direction of the last data transfer
  unit_flags flags;
  unit_decimal decimal_status;  // the unit's modes, copied for the statement
  unit_delim delim_status;
  int32_t recl;        // largest record
  int32_t bytes_left;  // what the current record may still take
  bool write_failed;   // a failure to write out its output has been reported
  int32_t file_len;
  char* file;  // name as given at OPEN, not terminated
  format_hash_entry format_hash_table[FORMAT_HASH_SIZE];
  format_hash_entry* last_format;  // the entry of the unit's last format, or null
  fbuf_t* fbuf;   // the record buffer
  io_unit* next;  // unit table: list in unit-number order
};

// Largest file offset: the record length of a unit opened without RECL.
extern int32_t max_offset;

// The unit table.
void init_units();
void close_units();
io_unit* find_unit(int32_t n);
io_unit* get_external_unit(int32_t n, bool create);
// The units found most recently, index 2 the newest.
extern io_unit* unit_cache[3];
// A run of statements on one unit finds it at the newest place at once.
inline io_unit* find_or_create_unit(int32_t n) {
  io_unit* u = unit_cache[2];
  if (u != nullptr && u->unit_number == n) return u;
  return get_external_unit(n, true);
}
// One thread only: the unit and table locks are never contended, so none
// are taken.
inline void unlock_unit(io_unit*) {}
char* filename_from_unit(int32_t n);
io_unit* first_unit();  // lowest-numbered unit, or null
// Drops the unit from the table and releases it with all it owns.
void release_unit(io_unit* u);
// Closes the unit's stream and releases the unit, always. Output that did
// not all reach the file is reported: as the failure of the statement cmp,
// or, at exit (cmp null), as output lost at exit.
void close_unit(io_unit* u, st_parameter_common* cmp);

// The record buffer.
void fbuf_init(io_unit* u, size_t size);
void fbuf_destroy(io_unit* u);
char* fbuf_alloc_grow(io_unit* u, size_t n);
// Reserves n characters at pos: their address, or null (nothing changes)
// when the buffer cannot grow.
inline char* fbuf_alloc(io_unit* u, size_t n) {
  fbuf* f = u->fbuf;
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

// Connection properties as OPEN finds them before its specifiers.
unit_flags unspecified_flags();
// Connects the new entry u to the file of the block (or "fort.N" without
// FILE). False when the open failed: the failure is reported and u is gone.
bool new_unit(st_parameter_open* opp, io_unit* u, unit_flags* flags);

// Offered to the item editors.
char* write_block_slow(st_parameter_dt* dtp, size_t n);
// Reserves n characters at the current position of the record: a pointer to
// fill, or null when the record cannot take them (the error is reported).
inline char* write_block(st_parameter_dt* dtp, size_t n) {
  io_unit* u = dtp->u.current_unit;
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
// The unit's output could not all be handed over: the statement fails with
// LIBERROR_OS (the system's text), and the unit is marked so that nothing
// more is written for it at exit and it is not reported again.
void output_failed(io_unit* u, st_parameter_common* cmp);
