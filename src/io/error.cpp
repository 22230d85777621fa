// The error path: every statement failure, system failure and internal
// inconsistency ends here, with one report on standard error.

#include "error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console_hold.h"
#include "memory.h"
#include "platform.h"
#include "runtime_options.h"

namespace {

uint32_t magic = 0;  // set by the first fatal report, never cleared
constexpr uint32_t MAGIC_SET = 0x20DE8101;
char report_buffer[2048];
unit_file_namer unit_namer;  // null until the unit table hands one over

}  // namespace

void set_unit_file_namer(unit_file_namer namer) { unit_namer = namer; }

int exit_status_in_progress = -1;
bool in_exit_cleanup = false;

const char* get_oserror() { return std::strerror(errno); }

int st_printf(const char* format, ...) {
  int saved = errno;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(report_buffer, sizeof report_buffer, format, ap);
  va_end(ap);
  if (n < 0) return n;
  size_t len = static_cast<size_t>(n) < sizeof report_buffer ? static_cast<size_t>(n)
                                                             : sizeof report_buffer - 1;
  // One direct write, never through a unit; a failure is ignored, and a
  // short or interrupted write only finishes the piece.
  bool failed;
  p_write_fully(2, report_buffer, static_cast<ptrdiff_t>(len), &failed);
  errno = saved;
  return static_cast<int>(len);
}

const char* translate_error(int32_t code) {
  switch (code) {
    case LIBERROR_EOR: return "End of record";
    case LIBERROR_END: return "End of file";
    case LIBERROR_OK: return "Successful return";
    case LIBERROR_OS: return "Operating system error";
    case LIBERROR_OPTION_CONFLICT: return "Conflicting statement options";
    case LIBERROR_BAD_OPTION: return "Bad statement option";
    case LIBERROR_MISSING_OPTION: return "Missing statement option";
    case LIBERROR_ALREADY_OPEN: return "File already opened in another unit";
    case LIBERROR_BAD_UNIT: return "Unattached unit";
    case LIBERROR_FORMAT: return "FORMAT error";
    case LIBERROR_BAD_ACTION: return "Incorrect ACTION specified";
    case LIBERROR_ENDFILE: return "Read past ENDFILE record";
    case LIBERROR_BAD_US: return "Corrupt unformatted sequential file";
    case LIBERROR_READ_VALUE: return "Bad value during read";
    case LIBERROR_READ_OVERFLOW: return "Numeric overflow on read";
    case LIBERROR_INTERNAL: return "Internal error in run-time library";
    case LIBERROR_INTERNAL_UNIT: return "Internal unit I/O error";
    case LIBERROR_DIRECT_EOR: return "Write exceeds length of DIRECT access record";
    case LIBERROR_SHORT_RECORD: return "I/O past end of record on unformatted file";
    case LIBERROR_CORRUPT_FILE: return "Unformatted file structure has been corrupted";
    default: return "Unknown error code";  // LIBERROR_ALLOCATION has no text of its own
  }
}

void recursion_check() {
  if (magic == MAGIC_SET) sys_exit(4);  // a report failed while being made
  magic = MAGIC_SET;
}

void show_locus(st_parameter_common* cmp) {
  if (cmp == nullptr || options.locus == 0 || cmp->filename == nullptr) return;
  if (cmp->unit <= 0) {
    st_printf("At line %d of file %s\n", cmp->line, cmp->filename);
    return;
  }
  char* name = unit_namer != nullptr ? unit_namer(cmp->unit) : nullptr;
  if (name != nullptr) {
    st_printf("At line %d of file %s (unit = %d, file = '%s')\n", cmp->line, cmp->filename,
              cmp->unit, name);
    free_mem(name);
  } else {
    st_printf("At line %d of file %s (unit = %d)\n", cmp->line, cmp->filename, cmp->unit);
  }
}

void generate_error(st_parameter_common* cmp, int32_t code, const char* message) {
  // A first error is never masked by a later error or end condition.
  if ((cmp->flags & IOPARM_LIBRETURN_MASK) == IOPARM_LIBRETURN_ERROR) throw handled_outcome{};

  // The system's text must be taken before anything else can change errno.
  int os_errno = errno;
  if ((cmp->flags & IOPARM_HAS_IOSTAT) && cmp->iostat != nullptr)
    *cmp->iostat = code == LIBERROR_OS ? os_errno : code;
  if (message == nullptr) message = code == LIBERROR_OS ? get_oserror() : translate_error(code);
  if ((cmp->flags & IOPARM_HAS_IOMSG) && cmp->iomsg != nullptr && cmp->iomsg_len > 0) {
    size_t n = std::strlen(message);
    size_t len = static_cast<size_t>(cmp->iomsg_len);
    if (n > len) n = len;
    std::memcpy(cmp->iomsg, message, n);
    std::memset(cmp->iomsg + n, ' ', len - n);
  }

  cmp->flags &= ~IOPARM_LIBRETURN_MASK;
  int handled;
  switch (code) {
    case LIBERROR_EOR:
      cmp->flags |= IOPARM_LIBRETURN_EOR;
      handled = cmp->flags & IOPARM_EOR;
      break;
    case LIBERROR_END:
      cmp->flags |= IOPARM_LIBRETURN_END;
      handled = cmp->flags & IOPARM_END;
      break;
    default:
      cmp->flags |= IOPARM_LIBRETURN_ERROR;
      handled = cmp->flags & IOPARM_ERR;
      break;
  }
  if (handled || (cmp->flags & IOPARM_HAS_IOSTAT)) throw handled_outcome{};

  // The message may point into the system's text buffer; copy it before the
  // locus line (which allocates) can disturb errno or that buffer.
  char text[2048];
  std::snprintf(text, sizeof text, "%s", message);
  recursion_check();
  show_locus(cmp);
  st_printf("%s runtime error: %s\n", runtime_name, text);
  sys_exit(2);
}

void os_error(const char* message) {
  recursion_check();
  st_printf("Operating system error: %s\n%s\n", get_oserror(), message);
  sys_exit(1);
}

void internal_error(st_parameter_common* cmp, const char* message) {
  recursion_check();
  show_locus(cmp);
  st_printf("Internal Error: %s\n", message);
  sys_exit(3);
}

void sys_exit(int status) {
  // No backtrace and no core-dump notice: both options defer to compile
  // options that are 0.
  if (exit_status_in_progress < 0) exit_status_in_progress = status;
  // Calling exit again from the exit-time cleanup is undefined.
  if (in_exit_cleanup) {
    hold_own_console();
    platform()._exit(status);
  }
  std::exit(status);
}

void error_reset_for_tests() {
  magic = 0;
  exit_status_in_progress = -1;
  in_exit_cleanup = false;
}
