// The runtime's memory: one allocator, and one way to fail.
#include "memory.h"

#include <cstring>

#include "error.h"
#include "platform.h"

void* get_mem(size_t n) {
  void* p = platform()._malloc(n == 0 ? 1 : n);
  if (p == nullptr) os_error("Memory allocation failed");
  return p;
}

void* xcalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) os_error("Memory allocation failed");
  void* p = get_mem(count * size);
  std::memset(p, 0, count * size);
  return p;
}

void free_mem(void* p) {
  if (p != nullptr) platform()._free(p);
}
