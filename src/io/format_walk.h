// Format-directed transfer: items paired with the descriptors of the parsed
// format, one at a time, with reversion to the last group at its end.
#pragma once

#include <cstddef>

#include "format.h"

// Chooses the item handler for the parsed format of a beginning statement
// and takes the format up to its first data descriptor.
void start_formatted_transfer(st_parameter_dt* dtp);
// Item handler of a format-directed statement that walks the format's tree;
// called once with BT_NULL and no data when the statement begins.
void formatted_transfer(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size,
                        size_t nelems);
// Whether the statement pairs its items through the flat list of a format
// without groups instead of the tree walk.
bool flat_transfer(const st_parameter_dt* dtp);
