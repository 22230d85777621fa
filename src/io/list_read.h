// Free-form input of double items.
#pragma once

#include <cstddef>

#include "runtime.h"

// Thrown by the reader when input is needed after the end of input has been
// met once; caught where the item, or the statement's end, was armed.
struct eof_escape {};
// Armed for its lifetime: an end of input met meanwhile throws eof_escape.
struct eof_armed {
  explicit eof_armed(st_parameter_dt* d) : dtp(d) { dtp->u.eof_jump = true; }
  ~eof_armed() { dtp->u.eof_jump = false; }
  eof_armed(const eof_armed&) = delete;
  eof_armed& operator=(const eof_armed&) = delete;
  st_parameter_dt* dtp;
};

void list_formatted_read(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size,
                         size_t nelems);
// Ends the statement's reading. May throw eof_escape (the caller armed it).
void finish_list_read(st_parameter_dt* dtp);
