// Format-directed transfer: items paired with the descriptors of the parsed
// format, one at a time, with reversion to the last group at its end.
#pragma once

#include <cstddef>

#include "format.h"
#include "record.h"

// The bytes of a real item of the kind.
inline size_t real_item_size(int32_t kind) { return kind == 10 ? 12 : static_cast<size_t>(kind); }
// A real item handed to the statement's item handler: every statement's
// way, but where its format has a way of its own.
void real_item_by_handler(st_parameter_dt* dtp, const void* value, int32_t kind);

void start_formatted_transfer_slow(st_parameter_dt* dtp);
// Chooses the item handler for the parsed format of a beginning statement
// and takes the format up to its first data descriptor: for a flat format
// planned already, the handlers it was given and its first descriptor.
inline void start_formatted_transfer(st_parameter_dt* dtp) {
  format_data* fmt = dtp->u.fmt;
  if (fmt->flat && fmt->planned) [[likely]] {
    const fnode* first = root_of(fmt)->u.child;
    dtp->u.transfer = fmt->transfer;
    dtp->u.transfer_real = fmt->transfer_real;
    dtp->u.flat_node = first;
    dtp->u.flat_left = first->repeat;
    if (fmt->transfer_real != real_item_by_handler) build_record_in_place(dtp, fmt->record_width);
    return;
  }
  start_formatted_transfer_slow(dtp);
}
// Item handler of a format-directed statement that walks the format's tree;
// called once with BT_NULL and no data when the statement begins.
void formatted_transfer(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size,
                        size_t nelems);
// Whether the statement pairs its items through the flat list of a format
// without groups instead of the tree walk.
bool flat_transfer(const st_parameter_dt* dtp);
