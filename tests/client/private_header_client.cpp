// A program that reaches past the runtime's public header for a header of
// its own: the build must refuse it (tests/client/private_header.sh).
#include "runtime.h"
#include "unit.h"

int main() {
  init();
  return find_unit(6) != nullptr ? 0 : 1;
}
