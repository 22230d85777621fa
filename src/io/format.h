// Format-directed transfer: the format text parsed into a tree of edit
// descriptors, cached per unit, and walked one descriptor per item.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime.h"

enum format_token : int32_t {
  FMT_NONE = 0,
  FMT_UNKNOWN,
  FMT_LPAREN,
  FMT_RPAREN,
  FMT_COMMA,
  FMT_PERIOD,
  FMT_POSINT,
  FMT_ZERO,
  FMT_SIGNED_INT,
  FMT_COLON,
  FMT_SLASH,
  FMT_DOLLAR,
  FMT_STRING,
  FMT_P,
  FMT_X,
  FMT_T,
  FMT_TL,
  FMT_TR,
  FMT_S,
  FMT_SS,
  FMT_SP,
  FMT_BN,
  FMT_BZ,
  FMT_I,
  FMT_B,
  FMT_O,
  FMT_Z,
  FMT_F,
  FMT_E,
  FMT_EN,
  FMT_ES,
  FMT_D,
  FMT_G,
  FMT_L,
  FMT_A,
  FMT_H,
  FMT_END,
};

// One edit descriptor, or a group.
struct fnode {
  format_token format;
  int32_t repeat;
  fnode* next;
  const char* source;  // where in the format text the node began
  union {
    struct {
      int32_t w, d, e;  // e: -1 when not given
    } real;
    fnode* child;  // first node of a group's list
  } u;
  int32_t count;    // walk: repetitions handed out
  fnode* current;   // walk: child being walked
};

struct st_parameter_dt;
struct io_unit;

// Parses the statement's format into dtp->u.fmt (through the unit's cache),
// or reports the format error.
void parse_format(st_parameter_dt* dtp);
// Item handler of a format-directed statement; called once with BT_NULL and
// no data when the statement begins.
void formatted_transfer(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size,
                        size_t nelems);
// Releases the parsed formats cached on the unit.
void free_format_hash_table(io_unit* u);
