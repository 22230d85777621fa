// Units and their connection properties, and the unit table: finding,
// closing and releasing units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fbuf.h"
#include "format.h"
#include "runtime.h"
#include "stream.h"

using fbuf_t = fbuf;  // the member below is named fbuf too

enum unit_access : int32_t {
  ACCESS_SEQUENTIAL,
  ACCESS_DIRECT,
  ACCESS_APPEND,
  ACCESS_STREAM,
  ACCESS_UNSPECIFIED
};
enum unit_action : int32_t { ACTION_READ, ACTION_WRITE, ACTION_READWRITE, ACTION_UNSPECIFIED };
enum unit_delim : int32_t { DELIM_NONE, DELIM_APOSTROPHE, DELIM_QUOTE, DELIM_UNSPECIFIED };
enum unit_form : int32_t { FORM_FORMATTED, FORM_UNFORMATTED, FORM_UNSPECIFIED };
enum unit_status : int32_t {
  STATUS_UNKNOWN,
  STATUS_OLD,
  STATUS_NEW,
  STATUS_SCRATCH,
  STATUS_REPLACE,
  STATUS_UNSPECIFIED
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

struct io_unit {
  int32_t unit_number;
  stream* s;            // null while not connected
  bool read_bad;        // a WRITE left its record open: no READ until it ends
  bool current_record;  // a record is in progress
  unit_endfile endfile;
  unit_mode mode;  // direction of the last data transfer
  unit_flags flags;
  unit_decimal decimal_status;  // the unit's modes, copied for the statement
  unit_delim delim_status;
  int32_t recl;        // largest record
  int32_t bytes_left;  // what the current record may still take
  bool write_failed;   // nothing more is written for it: a failure to write out its
                       // output has been reported, or it would land on a refused file
  int32_t file_len;
  char* file;            // name as given at OPEN, not terminated
  format_cache formats;  // the formats of its statements, parsed
  fbuf_t* fbuf;          // the record buffer
  io_unit* next;         // unit table: list in unit-number order
};

// Longest file name tried, after trailing blanks are dropped.
inline constexpr int PATH_MAX_NAME = 258;
// The length of a name without its trailing blanks.
int fstrlen(const char* s, int len);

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
io_unit* first_unit();  // lowest-numbered unit, or null
// Drops the unit from the table and releases it with all it owns.
void release_unit(io_unit* u);
// The unit's output could not all be written: the statement fails with
// LIBERROR_OS (the system's text), and the unit is marked so that nothing
// more is written for it at exit and it is not reported again.
[[noreturn]] void output_failed(io_unit* u, st_parameter_common* cmp);
// Standard output is the file an OPEN refuses: the console text it still
// holds is dropped, so that the refused file stays as it was.
void drop_standard_output();
// Closes the unit's stream and releases the unit, always. Output that did
// not all reach the file is reported: as the failure of the statement cmp,
// or, at exit (cmp null), as output lost at exit.
void close_unit(io_unit* u, st_parameter_common* cmp);
