// The number field engine: one double into exactly w characters of the
// current record. The digits come from digits.h; this is the layout.
#pragma once

#include "format.h"

struct st_parameter_dt;

enum sign_t : int32_t { S_NONE, S_MINUS, S_PLUS };

void write_float(st_parameter_dt* dtp, const fnode* f, const char* source, int len);
// The E descriptor's entry: write_float unchanged.
void write_e(st_parameter_dt* dtp, const fnode* f, const char* source, int len);
