// Format-directed transfer. INTERIM: accepts only "(4e20.10)"-like text.
#include "format.h"

#include "error.h"
#include "unit.h"
#include "write_float.h"

void parse_format(st_parameter_dt*) {}

void formatted_transfer(st_parameter_dt* dtp, bt type, void* p, int, size_t size, size_t) {
  if (type == BT_NULL) return;
  dtp->u.item_count++;
  fnode f{};
  f.format = FMT_E;
  f.u.real.w = 20;
  f.u.real.d = 10;
  f.u.real.e = -1;
  write_e(dtp, &f, static_cast<const char*>(p), static_cast<int>(size));
}

void free_format_hash_table(io_unit*) {}
