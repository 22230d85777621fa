// The number field engine: one double into exactly w characters of the
// current record.
#pragma once

#include "format.h"

struct st_parameter_dt;

enum sign_t : int32_t { S_NONE, S_MINUS, S_PLUS };

void write_float(st_parameter_dt* dtp, const fnode* f, const char* source, int len);
// The E descriptor's entry: write_float unchanged.
void write_e(st_parameter_dt* dtp, const fnode* f, const char* source, int len);
sign_t calculate_sign(st_parameter_dt* dtp, bool negative_flag);

// The stages below write_float. buffer holds the conversion of the magnitude
// as write_float leaves it: "+", d1, d1, d2 ... d(ndigits), "e", the exponent
// sign and digits; the significant digits start at buffer + 2 and the
// exponent text at buffer + ndigits + 3.

// Places and emits a finite value under an FMT_E or FMT_F descriptor; rounds
// the digit string in place.
void output_float(st_parameter_dt* dtp, const fnode* f, char* buffer, bool sign_bit,
                  bool zero_flag, int ndigits);
// The generalized selection for an FMT_G descriptor: fixed or exponent layout.
void output_float_FMT_G_8(st_parameter_dt* dtp, const fnode* f, double m, char* buffer,
                          bool sign_bit, bool zero_flag, int ndigits);
// An infinity or NaN in a field of width u.real.w.
void write_infnan(st_parameter_dt* dtp, const fnode* f, bool isnan_flag, bool sign_bit);
