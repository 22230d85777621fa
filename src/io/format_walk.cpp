// Format-directed transfer: the walk that hands out one descriptor of the
// parsed format at a time, and the pairing of items with descriptors.

#include "format_walk.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "error.h"
#include "record.h"
#include "write_float.h"

namespace {

// Handed out by the walk at reversion: the transfer stops there when no item
// is left.
const fnode colon_node = {FMT_COLON, 0, nullptr, nullptr, {}, 0, nullptr, {}};

// One step of the walk below the group f: the next descriptor, or null when
// f is done (its walk state is then back at the start). Descriptors in the
// list are stepped here directly; only nested groups recurse.
const fnode* next_format0(fnode* f) {
  for (; f->count < f->repeat; f->count++) {
    if (f->current == nullptr) f->current = f->u.child;
    for (; f->current != nullptr; f->current = f->current->next) {
      fnode* c = f->current;
      if (c->format != FMT_LPAREN) {
        if (c->count < c->repeat) {
          c->count++;
          return c;
        }
        c->count = 0;
        continue;
      }
      if (const fnode* r = next_format0(c)) return r;
    }
  }
  f->count = 0;
  return nullptr;
}

// Reversion: the walk starts again at the last group directly in the root's
// list, or at the start of the list when it holds no group.
void revert(st_parameter_dt* dtp) {
  fnode* root = root_of(dtp->u.fmt);
  dtp->u.reversion_flag = true;
  fnode* restart = root->u.child;
  for (fnode* f = root->u.child; f != nullptr; f = f->next)
    if (f->format == FMT_LPAREN) restart = f;
  root->count = 0;
  root->current = restart;
}

// The walk has reached the end of the format: revert, or end with nothing.
[[gnu::noinline]] const fnode* end_of_format(st_parameter_dt* dtp, format_data* fmt) {
  if (!fmt->reversion_ok) return nullptr;
  fmt->reversion_ok = false;
  revert(dtp);
  const fnode* f = next_format0(root_of(fmt));
  if (f == nullptr) format_error(dtp, nullptr, "Exhausted data descriptors in format");
  fmt->saved_format = f;
  return &colon_node;
}

[[gnu::always_inline]] inline const fnode* walk(st_parameter_dt* dtp, format_data* fmt) {
  const fnode* f = fmt->saved_format;
  if (f != nullptr) {
    fmt->saved_format = nullptr;
  } else {
    f = next_format0(root_of(fmt));
    if (f == nullptr) return end_of_format(dtp, fmt);
  }
  if (f->format == FMT_E) fmt->reversion_ok = true;
  return f;
}

const char* type_name(bt type) {
  switch (type) {
    case BT_INTEGER: return "INTEGER";
    case BT_LOGICAL: return "LOGICAL";
    case BT_CHARACTER: return "CHARACTER";
    case BT_REAL: return "REAL";
    case BT_COMPLEX: return "COMPLEX";
    default: return "UNKNOWN";
  }
}

[[noreturn, gnu::noinline]] void item_type_error(st_parameter_dt* dtp, const fnode* f, bt type) {
  char message[100];
  std::snprintf(message, sizeof message, "Expected %s for item %d in formatted transfer, got %s",
                type_name(BT_REAL), dtp->u.item_count, type_name(type));
  format_error(dtp, f, message);
}

// One item (p non-null) or none (the step at the start of the statement):
// the item takes the next data descriptor, then the walk goes on through
// what needs no item, up to the next data descriptor (pushed back for the
// next item) or the end of the format.
void formatted_transfer_scalar(st_parameter_dt* dtp, bt type, void* p, size_t size) {
  format_data* fmt = dtp->u.fmt;
  if (p != nullptr) {
    dtp->u.item_count++;
    const fnode* f;
    for (;;) {
      if (dtp->u.reversion_flag) {
        dtp->u.reversion_flag = false;
        next_record(dtp, 0);
      }
      f = walk(dtp, fmt);
      if (f == nullptr)
        generate_error(&dtp->common, LIBERROR_FORMAT,
                       "Insufficient data descriptors in format after reversion");
      if (f->format != FMT_COLON) break;  // passed over while an item waits
    }
    if (f->format != FMT_E) internal_error(&dtp->common, "Bad format node");
    if (type != BT_REAL) item_type_error(dtp, f, type);
    write_e(dtp, f, static_cast<const char*>(p), static_cast<int>(size));
  }
  for (;;) {
    const fnode* f = walk(dtp, fmt);
    if (f == nullptr || f->format == FMT_COLON) return;
    if (f->format == FMT_E) {
      fmt->saved_format = f;
      return;
    }
    internal_error(&dtp->common, "Bad format node");
  }
}

}  // namespace

void formatted_transfer(st_parameter_dt* dtp, bt type, void* p, int, size_t size, size_t nelems) {
  assert(dtp->u.fmt != nullptr);      // parse_format succeeded
  if (p == nullptr || nelems == 1) {  // the usual single item, as a tail call
    formatted_transfer_scalar(dtp, type, p, p == nullptr ? 0 : size);
    return;
  }
  char* item = static_cast<char*>(p);
  for (size_t i = 0; i < nelems; i++) formatted_transfer_scalar(dtp, type, item + i * size, size);
}

namespace {

// The fields of every descriptor of the format are planned, the first time
// a statement uses it.
[[gnu::noinline]] void plan_fields(format_data* fmt) {
  for (fnode_array* b = &fmt->array; b != nullptr; b = b->next) {
    fnode* end = b == fmt->last ? fmt->avail : b->array + FNODE_BLOCK;
    for (fnode* f = b->array; f != end; ++f) plan_field(f);
  }
  fmt->planned = true;
  if (!fmt->flat) return;
  fmt->way = root_of(fmt)->u.child->plan.kind;
  fmt->record_width = 0;
  for (const fnode* f = root_of(fmt)->u.child; f != nullptr; f = f->next) {
    if (f->plan.kind != fmt->way) fmt->way = WAY_GENERAL;
    fmt->record_width +=
        static_cast<size_t>(std::max(f->u.real.w, 0)) * static_cast<size_t>(f->repeat);
  }
}

// A flat format (a list of data descriptors only) pairs items with the
// nodes of the list in turn, and reverts to its start at its end: the same
// descriptors, record ends and errors as the tree walk above, in the same
// order, without walking a tree. Every call below is a tail call, so the
// usual item costs a few loads and stores on its way to the field's writer.

// The item's descriptor: the list's next, its last followed by the first
// again (a reversion, after which the next item goes the flat way).
[[gnu::always_inline]] inline const fnode* flat_next(st_parameter_dt* dtp) {
  const fnode* f = dtp->u.flat_node;
  assert(f != nullptr && f->format == FMT_E && dtp->u.flat_left > 0);
  if (--dtp->u.flat_left == 0) {
    const fnode* next = f->next;
    if (next == nullptr) {
      next = root_of(dtp->u.fmt)->u.child;
      dtp->u.reversion_flag = true;
      dtp->u.transfer_real = real_item_by_handler;
    }
    dtp->u.flat_node = next;
    dtp->u.flat_left = next->repeat;
  }
  return f;
}

// The item's descriptor, then its field.
inline void flat_field(st_parameter_dt* dtp, bt type, const char* item, size_t size) {
  const fnode* f = flat_next(dtp);
  if (type != BT_REAL) [[unlikely]]
    item_type_error(dtp, f, type);
  write_e(dtp, f, item, static_cast<int>(size));
}

// An item after a reversion begins a new record.
[[gnu::noinline]] void flat_field_in_new_record(st_parameter_dt* dtp, bt type, const char* item,
                                                size_t size) {
  dtp->u.reversion_flag = false;
  next_record(dtp, 0);
  flat_field(dtp, type, item, size);
}

inline void flat_item(st_parameter_dt* dtp, bt type, const char* item, size_t size) {
  dtp->u.item_count++;
  if (dtp->u.reversion_flag) [[unlikely]]
    return flat_field_in_new_record(dtp, type, item, size);
  flat_field(dtp, type, item, size);
}

[[gnu::noinline]] void flat_items(st_parameter_dt* dtp, bt type, const char* item, size_t size,
                                  size_t nelems) {
  for (size_t i = 0; i < nelems; i++, item += size) flat_item(dtp, type, item, size);
}

void formatted_transfer_flat(st_parameter_dt* dtp, bt type, void* p, int, size_t size,
                             size_t nelems) {
  if (dtp->u.record_out != nullptr) [[unlikely]]
    record_out_of_place(dtp);  // an item other than those it was built for
  const char* item = static_cast<const char*>(p);
  if (nelems != 1) [[unlikely]]
    return flat_items(dtp, type, item, size, nelems);
  flat_item(dtp, type, item, size);  // transfer_real has seen the statement still sound
}

// A real item of a flat format of E20.10 fields alone, the data file's
// rows: a finite double's walk and field in one piece; any other item goes
// the flat way above.
void e_20_10_real(st_parameter_dt* dtp, const void* p, int32_t kind) {
  assert(!dtp->u.reversion_flag);  // which hands the items to the flat way
  if (kind == 8) [[likely]] {
    double value;
    std::memcpy(&value, p, sizeof value);
    if (std::isfinite(value)) [[likely]] {
      dtp->u.item_count++;
      flat_next(dtp);
      put_e_20_10(dtp, value);
      return;
    }
  }
  real_item_by_handler(dtp, p, kind);
}

}  // namespace

void real_item_by_handler(st_parameter_dt* dtp, const void* value, int32_t kind) {
  dtp->u.transfer(dtp, BT_REAL, const_cast<void*>(value), kind, real_item_size(kind), 1);
}

void start_formatted_transfer_slow(st_parameter_dt* dtp) {
  format_data* fmt = dtp->u.fmt;
  assert(fmt != nullptr);  // parse_format succeeded
  if (!fmt->planned) {
    plan_fields(fmt);
    // A flat format's walk is chosen with its plan, once.
    if (fmt->flat) {
      fmt->transfer = formatted_transfer_flat;
      fmt->transfer_real = fmt->way == WAY_E_20_10 ? e_20_10_real : real_item_by_handler;
      return start_formatted_transfer(dtp);
    }
  }
  dtp->u.transfer = formatted_transfer;
  formatted_transfer(dtp, BT_NULL, nullptr, 0, 0, 1);
}

bool flat_transfer(const st_parameter_dt* dtp) {
  return dtp->u.transfer == formatted_transfer_flat;
}
