// The data-transfer statements: st_write, st_read, transfer_character,
// transfer_real, st_write_done and st_read_done, declared in runtime.h, the
// program's header; the editors they hand items to use record.h.
#pragma once

#include "runtime.h"
