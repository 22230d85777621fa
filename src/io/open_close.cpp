// The OPEN and CLOSE statements.
#include "open_close.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error.h"
#include "memory.h"
#include "open.h"
#include "platform.h"
#include "runtime_options.h"

namespace {

// Connects units to files for OPEN and disconnects them for CLOSE. Both statements turn their
// STATUS word into an enum value first and return before touching a unit if that failed. st_open
// then finds or creates the unit, closes an old connection to a different file and hands a fresh
// entry to new_unit. That function fills in defaults, opens the file and only then stores stream,
// name and flags in the unit. Failures go through generate_error, which may return, so the callers
// ask statement_failed before they go on.
struct st_option {
  const char* name;
  int value;
};

// The null name ends the table for find_option. Names must be lower case, because only the
// program's text is folded.
constexpr st_option status_opt[] = {{"unknown", STATUS_UNKNOWN}, {"old", STATUS_OLD},
                                    {"new", STATUS_NEW},         {"replace", STATUS_REPLACE},
                                    {"scratch", STATUS_SCRATCH}, {nullptr, 0}};
constexpr st_option close_status_opt[] = {
    {"keep", CLOSE_KEEP}, {"delete", CLOSE_DELETE}, {nullptr, 0}};

// Keyword match: trailing blanks ignored, letter case ignored, exact length.
int find_option(st_parameter_common* cmp, const char* s, int len, const st_option* opts,
                const char* error_message) {
  len = fstrlen(s, len);
  for (; opts->name != nullptr; ++opts) {
    if (static_cast<size_t>(len) != std::strlen(opts->name)) continue;
    bool same = true;
    for (int i = 0; i < len && same; ++i) {
      unsigned char a = static_cast<unsigned char>(s[i]);
      unsigned char b = static_cast<unsigned char>(opts->name[i]);
      if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
      same = a == b;
    }
    if (same) return opts->value;
  }
  generate_error(cmp, LIBERROR_BAD_OPTION, error_message);
}

// The message for an open the system refused, or null for its own text.
// The name is shown as given, without its trailing blanks.
const char* open_failure_message(open_refusal why, int err, const char* name, int len, char* buf,
                                 size_t size) {
  const char* pattern;
  if (why == open_refusal::standard_output) {
    pattern = "'%.*s' is also standard output";
  } else {
    switch (err) {
      case ENOENT: pattern = "File '%.*s' does not exist"; break;
      case EACCES: pattern = "Permission denied trying to open file '%.*s'"; break;
      case EEXIST: pattern = "File '%.*s' already exists"; break;
      case EISDIR: pattern = "'%.*s' is a directory"; break;
      default: return nullptr;
    }
  }
  // The precision len bounds the read of name, which need not be terminated.
  std::snprintf(buf, size, pattern, len, name);
  return buf;
}

// The entry of a unit whose connection failed, released with the message
// of its report when the failure passes on to the statement's entry.
struct failed_connection {
  io_unit* u;  // null once connected
  char* message;
  ~failed_connection() {
    free_mem(message);
    if (u != nullptr) close_unit(u, nullptr);
  }
};

// Expects len without trailing blanks. The unit being opened, unconnected entries and the three
// standard units do not count.
bool same_file_connected(const io_unit* self, const char* name, int len) {
  for (io_unit* u = first_unit(); u != nullptr; u = u->next) {
    if (u == self || u->file == nullptr || u->s == nullptr) continue;
    if (u->unit_number == options.stdin_unit || u->unit_number == options.stdout_unit ||
        u->unit_number == options.stderr_unit)
      continue;
    if (fstrlen(u->file, u->file_len) == len &&
        std::memcmp(u->file, name, static_cast<size_t>(len)) == 0)
      return true;
  }
  return false;
}

}  // namespace

unit_flags unspecified_flags() {
  // Zeroing alone would not do: zero is a real choice for some fields, as SIGN_PROCDEFINED is,
  // whereas SIGN_UNSPECIFIED is 3.
  unit_flags flags{};
  flags.access = ACCESS_UNSPECIFIED;
  flags.action = ACTION_UNSPECIFIED;
  flags.delim = DELIM_UNSPECIFIED;
  flags.decimal = DECIMAL_UNSPECIFIED;
  flags.sign = SIGN_UNSPECIFIED;
  flags.form = FORM_UNSPECIFIED;
  flags.status = STATUS_UNSPECIFIED;
  return flags;
}

void new_unit(st_parameter_open* opp, io_unit* u, unit_flags* flags) {
  if (flags->access == ACCESS_UNSPECIFIED) flags->access = ACCESS_SEQUENTIAL;
  if (flags->form == FORM_UNSPECIFIED) flags->form = FORM_FORMATTED;
  if (flags->delim == DELIM_UNSPECIFIED) flags->delim = DELIM_NONE;
  if (flags->decimal == DECIMAL_UNSPECIFIED) flags->decimal = DECIMAL_POINT;
  if (flags->sign == SIGN_UNSPECIFIED) flags->sign = SIGN_PROCDEFINED;
  flags->has_recl = (opp->common.flags & IOPARM_OPEN_HAS_RECL_IN) != 0;
  int32_t recl = flags->has_recl ? opp->recl_in : max_offset;

  const char* name = (opp->common.flags & IOPARM_OPEN_HAS_FILE) ? opp->file : nullptr;
  int name_len = name != nullptr ? opp->file_len : 0;
  char fort[32];
  if (name == nullptr) {
    name_len = std::snprintf(fort, sizeof fort, "fort.%d", opp->common.unit);
    name = fort;
    opp->file = name;
    opp->file_len = name_len;
  }

  stream* s;
  {
    // A failure is reported while the entry is there to name, then the
    // entry goes, not connected yet: nothing to write.
    failed_connection failed{u, nullptr};
    if (same_file_connected(u, name, fstrlen(name, name_len)))
      generate_error(&opp->common, LIBERROR_ALREADY_OPEN, nullptr);
    open_refusal why;
    s = open_external(opp, flags, &why);
    if (s == nullptr) {
      int err = errno;
      int n = fstrlen(name, name_len);
      size_t size = static_cast<size_t>(n) + 64;
      failed.message = static_cast<char*>(get_mem(size));
      const char* text = open_failure_message(why, err, name, n, failed.message, size);
      if (why == open_refusal::standard_output) drop_standard_output();
      errno = err;
      generate_error(&opp->common, LIBERROR_OS, text);
    }
    failed.u = nullptr;
  }

  if (flags->status == STATUS_NEW || flags->status == STATUS_REPLACE) flags->status = STATUS_OLD;
  u->file_len = name_len;
  u->file = static_cast<char*>(get_mem(static_cast<size_t>(name_len)));
  std::memcpy(u->file, name, static_cast<size_t>(name_len));
  u->s = s;
  u->flags = *flags;
  u->recl = recl;
  u->endfile = NO_ENDFILE;
  u->read_bad = false;
  u->current_record = false;
  u->mode = READING;
  u->bytes_left = 0;
  // An empty or new file is at its end; an existing one is truncated at its first
  // record end, so it holds exactly what this connection writes.
  if (file_length(s) == stell(s)) u->endfile = AT_ENDFILE;
  u->fbuf = fbuf_new(0);
  unlock_unit(u);
}

void st_open(st_parameter_open* opp) {
  st_parameter_common* cmp = &opp->common;
  library_start(cmp);
  if (statement_failed(cmp)) return;
  statement_entry([opp, cmp] {
    unit_flags flags = unspecified_flags();
    if (cmp->flags & IOPARM_OPEN_HAS_STATUS)
      flags.status = static_cast<unit_status>(find_option(
          cmp, opp->status, opp->status_len, status_opt, "Bad STATUS parameter in OPEN statement"));
    // Without STATUS the file is opened as for "unknown".
    if (flags.status == STATUS_UNSPECIFIED) flags.status = STATUS_UNKNOWN;
    if (cmp->unit < 0)
      generate_error(cmp, LIBERROR_BAD_OPTION, "Bad unit number in OPEN statement");

    io_unit* u = find_or_create_unit(cmp->unit);
    if (u->s != nullptr) {
      // Reconnecting a connected unit: only the same file is accepted as it is.
      const char* name = (cmp->flags & IOPARM_OPEN_HAS_FILE) ? opp->file : nullptr;
      const int len = name != nullptr ? fstrlen(name, opp->file_len) : 0;
      if (name == nullptr || (len == fstrlen(u->file, u->file_len) &&
                              std::memcmp(name, u->file, static_cast<size_t>(len)) == 0)) {
        unlock_unit(u);
        return;
      }
      // A different file: close the old connection first, as CLOSE would.
      close_unit(u, cmp);
      u = find_or_create_unit(cmp->unit);
    }
    new_unit(opp, u, &flags);
  });
}

void st_close(st_parameter_close* clp) {
  st_parameter_common* cmp = &clp->common;
  library_start(cmp);
  if (statement_failed(cmp)) return;
  statement_entry([clp, cmp] {
    int status = CLOSE_UNSPECIFIED;
    if (cmp->flags & IOPARM_CLOSE_HAS_STATUS)
      status = find_option(cmp, clp->status, clp->status_len, close_status_opt,
                           "Bad STATUS parameter in CLOSE statement");

    io_unit* u = find_unit(cmp->unit);
    if (u == nullptr) return;  // not connected: nothing to do

    char path[PATH_MAX_NAME + 1] = "";
    bool remove_file = status == CLOSE_DELETE && u->file != nullptr &&
                       unpack_filename(path, u->file, u->file_len) == 0;
    close_unit(u, cmp);
    if (remove_file) platform()._unlink(path);
  });
}
