// Memory of the runtime, from the platform's allocator.
#pragma once

#include <cstddef>

// Memory of the runtime: get_mem never returns null (no memory ends the
// process with "Memory allocation failed"); free_mem takes null.
void* get_mem(size_t n);
void* xcalloc(size_t count, size_t size);
void free_mem(void* p);
