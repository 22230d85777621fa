// Free-form output: the runtime chooses each item's layout.
#pragma once

#include <cstddef>

#include "runtime.h"

// Writes items without a format: list_formatted_write puts a blank, a separator or nothing before
// each, then hands it to write_character or write_real by type.
struct fnode;

void list_formatted_write(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size,
                          size_t nelems);
void write_real(st_parameter_dt* dtp, const char* source, int length);
void set_fnode_default(st_parameter_dt* dtp, fnode* f, int length);
