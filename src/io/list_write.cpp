// Free-form output. INTERIM: to be replaced by the full editor.
#include "list_write.h"

#include <cstdio>
#include <cstring>

#include "error.h"
#include "unit.h"

void write_char(st_parameter_dt* dtp, char c) {
  char* p = write_block(dtp, 1);
  if (p) *p = c;
}

void write_character(st_parameter_dt* dtp, const char* source, int, size_t length) {
  char* p = write_block(dtp, length);
  if (p) std::memcpy(p, source, length);
}

void write_real(st_parameter_dt* dtp, const char* source, int) {
  double v;
  std::memcpy(&v, source, 8);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%25.17g", v);  // INTERIM layout
  char* p = write_block(dtp, static_cast<size_t>(n));
  if (p) std::memcpy(p, buf, static_cast<size_t>(n));
}

void set_fnode_default(st_parameter_dt*, fnode*, int) {}

void list_formatted_write(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size,
                          size_t) {
  dtp->u.item_count++;
  if (dtp->u.first_item) {
    dtp->u.first_item = false;
    write_char(dtp, ' ');
  } else if (!(type == BT_CHARACTER && dtp->u.char_flag)) {
    write_char(dtp, ' ');
  }
  if (type == BT_CHARACTER)
    write_character(dtp, static_cast<const char*>(p), kind, size);
  else
    write_real(dtp, static_cast<const char*>(p), static_cast<int>(size));
  dtp->u.char_flag = type == BT_CHARACTER;
}
