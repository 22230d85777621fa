// Free-form output: the leading blank, item separators, character items and
// reals in the default generalized field.

#include "list_write.h"

#include <cassert>
#include <cstring>

#include "error.h"
#include "format.h"
#include "record.h"
#include "runtime_options.h"
#include "write_float.h"

namespace {

// Each item goes out in two steps: list_formatted_write_scalar writes what has to stand before it,
// then hands it to the writer for its type. Blanks, separators and strings are stored straight
// into the space write_block returns, so their length is worked out before a character is stored.
// What precedes an item depends on first_item and char_flag in dtp->u, which carry over from one
// call to the next, so items must be passed in output order.
void write_char(st_parameter_dt* dtp, char c) { *write_block(dtp, 1) = c; }

void write_character(st_parameter_dt* dtp, const char* source, int, size_t length) {
  char delimiter;
  switch (dtp->u.current_unit->delim_status) {
    case DELIM_APOSTROPHE: delimiter = '\''; break;
    case DELIM_QUOTE: delimiter = '"'; break;
    default: delimiter = '\0'; break;
  }

  if (delimiter == '\0') {
    char* p = write_block(dtp, length);
    if (length > 0) std::memcpy(p, source, length);
    return;
  }

  // Counted first because the block is requested once, at its exact size: between apostrophes,
  // don't has length 5 with one to double, so 5 + 2 + 1 = 8 characters, 'don''t'.
  size_t doubled = 0;
  for (size_t i = 0; i < length; ++i)
    if (source[i] == delimiter) ++doubled;
  char* p = write_block(dtp, length + 2 + doubled);
  *p++ = delimiter;
  for (size_t i = 0; i < length; ++i) {
    *p++ = source[i];
    if (source[i] == delimiter) *p++ = delimiter;
  }
  *p = delimiter;
}

void write_separator(st_parameter_dt* dtp) {
  size_t n = static_cast<size_t>(options.separator_len);
  std::memcpy(write_block(dtp, n), options.separator, n);
}

void list_formatted_write_scalar(st_parameter_dt* dtp, bt type, char* p, int kind, size_t size) {
  dtp->u.item_count++;
  assert(dtp->u.current_unit != nullptr);  // only a begun statement writes

  if (dtp->u.first_item) {
    dtp->u.first_item = false;
    write_char(dtp, ' ');
  } else if (!(type == BT_CHARACTER && dtp->u.char_flag &&
               dtp->u.current_unit->delim_status == DELIM_NONE)) {
    // Strings on a unit without delimiters run together; anything else is
    // kept apart by the separator.
    write_separator(dtp);
  }

  switch (type) {
    case BT_CHARACTER: write_character(dtp, p, kind, size); break;
    case BT_REAL: write_real(dtp, p, kind); break;
    default: internal_error(&dtp->common, "list_formatted_write(): Bad type");
  }
  // Set only after the item is out, since the separator test above needs the type of the item
  // before this one.
  dtp->u.char_flag = type == BT_CHARACTER;
}

}  // namespace

void set_fnode_default(st_parameter_dt* dtp, fnode* f, int length) {
  f->format = FMT_G;
  switch (length) {
    case 8:
      f->u.real.w = 25;
      f->u.real.d = 17;
      f->u.real.e = 3;
      break;
    default: internal_error(&dtp->common, "bad real kind");
  }
}

void write_real(st_parameter_dt* dtp, const char* source, int length) {
  // Kept and put back, so the factor of 1 holds for this field alone.
  const int32_t saved_scale = dtp->u.scale_factor;
  dtp->u.scale_factor = 1;
  fnode f{};
  set_fnode_default(dtp, &f, length);
  write_float(dtp, &f, source, length);
  dtp->u.scale_factor = saved_scale;
}

void list_formatted_write(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size,
                          size_t nelems) {
  char* item = static_cast<char*>(p);
  // With nelems 0 nothing is written, not even the leading blank.
  for (size_t i = 0; i < nelems; ++i)
    list_formatted_write_scalar(dtp, type, item + i * size, kind, size);
}
