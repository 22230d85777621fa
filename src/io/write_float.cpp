// The number field engine. INTERIM: to be replaced by the full engine.
#include "write_float.h"

#include <cstdio>
#include <cstring>

#include "unit.h"

void write_float(st_parameter_dt* dtp, const fnode* f, const char* source, int) {
  double v;
  std::memcpy(&v, source, 8);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*E", f->u.real.w, f->u.real.d - 1, v);  // INTERIM
  char* p = write_block(dtp, static_cast<size_t>(f->u.real.w));
  if (p) std::memcpy(p, buf, static_cast<size_t>(f->u.real.w));
}

void write_e(st_parameter_dt* dtp, const fnode* f, const char* source, int len) {
  write_float(dtp, f, source, len);
}

sign_t calculate_sign(st_parameter_dt*, bool negative_flag) {
  return negative_flag ? S_MINUS : S_NONE;
}
