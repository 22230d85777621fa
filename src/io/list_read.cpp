// Free-form input. INTERIM: a plain parse of blank- or comma-separated numbers.
#include "list_read.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "error.h"
#include "unit.h"

void list_formatted_read(st_parameter_dt* dtp, bt, void* p, int, size_t, size_t) {
  io_unit* u = dtp->u.current_unit;
  dtp->u.item_count++;
  std::string text;
  int c;
  do {
    c = fbuf_getc(u);
  } while (c == ' ' || c == ',' || c == '\n' || c == '\r' || c == '\t');
  while (c != -1 && c != ' ' && c != ',' && c != '\n' && c != '\r' && c != '\t') {
    text += static_cast<char>(c);
    c = fbuf_getc(u);
  }
  if (text.empty()) {
    generate_error(&dtp->common, LIBERROR_END, nullptr);
    return;
  }
  char* end;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0') {
    char msg[80];
    std::snprintf(msg, sizeof msg, "Bad real number in item %d of list input",
                  static_cast<int>(dtp->u.item_count));
    generate_error(&dtp->common, LIBERROR_READ_VALUE, msg);
    return;
  }
  std::memcpy(p, &v, 8);
  if (c == '\n') dtp->u.at_eol = true;
}

void finish_list_read(st_parameter_dt* dtp) {
  fbuf_flush(dtp->u.current_unit, READING);
  if (dtp->u.at_eol) return;
  int c;
  do {
    c = fbuf_getc(dtp->u.current_unit);
  } while (c != -1 && c != '\n');
}
