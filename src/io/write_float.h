// The number field engine: one double into exactly w characters of the
// current record. The digits come from digits.h; this is the layout.
#pragma once

#include "format.h"

struct st_parameter_dt;

enum sign_t : int32_t { S_NONE, S_MINUS, S_PLUS };

void write_float(st_parameter_dt* dtp, const fnode* f, const char* source, int len);
// The E descriptor's entry: write_float unchanged.
void write_e(st_parameter_dt* dtp, const fnode* f, const char* source, int len);
sign_t calculate_sign(st_parameter_dt* dtp, bool negative_flag);
// An infinity or NaN in a field of width u.real.w.
void write_infnan(st_parameter_dt* dtp, const fnode* f, bool isnan_flag, bool sign_bit);
