// Error codes and the one error path, the other fatal reports, and the exit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime.h"

enum liberror : int32_t {
  LIBERROR_FIRST = -3,
  LIBERROR_EOR = -2,
  LIBERROR_END = -1,
  LIBERROR_OK = 0,
  LIBERROR_OS = 5000,
  LIBERROR_OPTION_CONFLICT,
  LIBERROR_BAD_OPTION,
  LIBERROR_MISSING_OPTION,
  LIBERROR_ALREADY_OPEN,
  LIBERROR_BAD_UNIT,
  LIBERROR_FORMAT,
  LIBERROR_BAD_ACTION,
  LIBERROR_ENDFILE,
  LIBERROR_BAD_US,
  LIBERROR_READ_VALUE,
  LIBERROR_READ_OVERFLOW,
  LIBERROR_INTERNAL,
  LIBERROR_INTERNAL_UNIT,
  LIBERROR_ALLOCATION,
  LIBERROR_DIRECT_EOR,
  LIBERROR_SHORT_RECORD,
  LIBERROR_CORRUPT_FILE,
  LIBERROR_LAST,
};

// The leading word of every runtime error message line.
inline constexpr const char runtime_name[] = "quelmarin";

// What a statement that handles its outcome (a label for it, or a status
// variable) is left with: generate_error records the outcome in the block
// and throws this to the statement's entry, which catches it and returns to
// the program. So the statement's code after a failing call is never
// reached, and the end of input travels the same way (list_read.h).
struct handled_outcome {};

// Reports an error of the statement and never returns: the report is written
// and the process ends with status 2, or, for a statement that handles the
// outcome or has already failed, handled_outcome is thrown.
[[noreturn]] void generate_error(st_parameter_common* cmp, int32_t code, const char* message);

// The entry of a statement: runs body, the statement's work, and returns
// when its outcome was handled (recorded in the block) on the way.
template <typename Body>
inline void statement_entry(Body body) {
  try {
    body();
  } catch (const handled_outcome&) {
  }
}

// An outcome (error, end of file or end of record) is recorded: the
// statement's later calls do nothing.
inline bool statement_failed(const st_parameter_common* cmp) {
  return (cmp->flags & IOPARM_LIBRETURN_MASK) != IOPARM_LIBRETURN_OK;
}
inline bool statement_failed(const st_parameter_dt* dtp) { return statement_failed(&dtp->common); }
// A statement begins: an earlier error stays, any other outcome is cleared.
inline void library_start(st_parameter_common* cmp) {
  if ((cmp->flags & IOPARM_LIBRETURN_ERROR) == 0) cmp->flags &= ~IOPARM_LIBRETURN_MASK;
}
// How the locus line names the file of unit n: a copy of the unit's name
// (the error path releases it with free_mem), or null when the unit table
// has no entry for n. The unit table hands its own over when it starts.
using unit_file_namer = char* (*)(int32_t n);
void set_unit_file_namer(unit_file_namer namer);

const char* translate_error(int32_t code);
void show_locus(st_parameter_common* cmp);
[[noreturn]] void os_error(const char* message);
[[noreturn]] void internal_error(st_parameter_common* cmp, const char* message);
void recursion_check();
[[noreturn]] void sys_exit(int status);
int st_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* get_oserror();

// Exit status the process is ending with, once sys_exit has been called.
extern int exit_status_in_progress;
// Set while the exit-time cleanup runs.
extern bool in_exit_cleanup;

// For tests that make several runs in one process: forgets the report made
// and the exit begun, as a new process would.
void error_reset_for_tests();
