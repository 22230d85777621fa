// The unit table: units by number, the three found most recently, the
// units connected at start-up, and the closing of every unit at exit.
#include "unit.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "console_hold.h"
#include "error.h"
#include "memory.h"
#include "platform.h"
#include "runtime_options.h"

int32_t max_offset;
io_unit* unit_cache[3];

namespace {

io_unit* unit_root;        // list in unit-number order (a handful of units)
bool output_lost_at_exit;  // close_units reported output it could not write

void cache_unit(io_unit* u) {
  if (unit_cache[2] == u) return;
  if (unit_cache[1] == u) {
    unit_cache[1] = unit_cache[2];
  } else {
    unit_cache[0] = unit_cache[1];
    unit_cache[1] = unit_cache[2];
  }
  unit_cache[2] = u;
}

void uncache_unit(io_unit* u) {
  for (io_unit*& c : unit_cache)
    if (c == u) c = nullptr;
}

io_unit* search(int32_t n) {
  for (io_unit* u = unit_root; u != nullptr && u->unit_number <= n; u = u->next)
    if (u->unit_number == n) return u;
  return nullptr;
}

io_unit* insert_unit(int32_t n) {
  io_unit* u = static_cast<io_unit*>(xcalloc(1, sizeof(io_unit)));
  u->unit_number = n;
  io_unit** link = &unit_root;
  while (*link != nullptr && (*link)->unit_number < n) link = &(*link)->next;
  if (*link != nullptr && (*link)->unit_number == n)
    internal_error(nullptr, "insert(): Duplicate key found!");
  u->next = *link;
  *link = u;
  return u;
}

void delete_unit(io_unit* u) {
  for (io_unit** link = &unit_root; *link != nullptr; link = &(*link)->next) {
    if (*link == u) {
      *link = u->next;
      return;
    }
  }
}

char* copy_name(const char* name) {
  size_t n = std::strlen(name);
  char* p = static_cast<char*>(get_mem(n));
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): unit names carry their length
  std::memcpy(p, name, n);
  return p;
}

void connect_standard(int32_t n, stream* s, unit_action action, unit_endfile endfile,
                      const char* name, size_t bufsize) {
  io_unit* u = insert_unit(n);
  u->s = s;
  u->flags.access = ACCESS_SEQUENTIAL;
  u->flags.action = action;
  u->flags.form = FORM_FORMATTED;
  u->flags.status = STATUS_OLD;
  u->flags.delim = DELIM_NONE;
  u->flags.decimal = DECIMAL_POINT;
  u->flags.sign = SIGN_SUPPRESS;
  u->recl = options.default_recl;
  u->endfile = endfile;
  u->file = copy_name(name);
  u->file_len = static_cast<int32_t>(std::strlen(name));
  u->fbuf = fbuf_new(bufsize);
}

// Exit-time report of output that could not be written. No statement is
// running, so it is an operating-system error; ending the process is left to
// the caller, which must not call exit again.
void report_lost_output(io_unit* u) {
  int saved = errno;
  char name[PATH_MAX_NAME + 1];
  int n = u->file_len < PATH_MAX_NAME ? u->file_len : PATH_MAX_NAME;
  std::memcpy(name, u->file, static_cast<size_t>(n));
  name[fstrlen(name, n)] = '\0';
  errno = saved;
  st_printf("Operating system error: %s\nCannot write to file '%s'\n", get_oserror(), name);
}

// Closes the unit's stream, which is gone afterwards whatever the close
// answers: true when everything written reached the file. The stream of a
// unit whose failure was already reported discards what it holds, as a
// stream that cannot write out its buffer does: writing it could only mix
// late records into a file left as it was at the failure.
bool close_stream(io_unit* u) {
  stream* s = u->s;
  u->s = nullptr;
  if (s == nullptr) return true;
  if (u->write_failed) {
    sdiscard(s);
    return true;
  }
  return sclose(s) == 0;
}

// Releases a unit when it goes out of scope, also when the statement's
// failure passes on its way to the entry.
struct released_at_end {
  io_unit* u;
  ~released_at_end() { release_unit(u); }
};

// The locus line's copy of a unit's name, for the error path.
char* filename_from_unit(int32_t n) {
  io_unit* u = search(n);
  if (u == nullptr) return nullptr;
  int len = u->file != nullptr ? fstrlen(u->file, u->file_len) : 0;
  char* name = static_cast<char*>(get_mem(static_cast<size_t>(len) + 1));
  if (len > 0) std::memcpy(name, u->file, static_cast<size_t>(len));
  name[len] = '\0';
  return name;
}

}  // namespace

int fstrlen(const char* s, int len) {
  while (len > 0 && s[len - 1] == ' ') --len;
  return len;
}

void init_units() {
  set_unit_file_namer(filename_from_unit);
  if (options.stdin_unit >= 0)
    connect_standard(options.stdin_unit, input_stream(), ACTION_READ, NO_ENDFILE, "stdin", 512);
  if (options.stdout_unit >= 0)
    connect_standard(options.stdout_unit, output_stream(), ACTION_WRITE, AT_ENDFILE, "stdout", 512);
  if (options.stderr_unit >= 0)
    connect_standard(options.stderr_unit, error_stream(), ACTION_WRITE, AT_ENDFILE, "stderr", 256);
  max_offset = 2147483647;
}

io_unit* get_external_unit(int32_t n, bool create) {
  for (int i = 2; i >= 0; --i) {
    if (unit_cache[i] != nullptr && unit_cache[i]->unit_number == n) {
      io_unit* u = unit_cache[i];
      cache_unit(u);
      return u;
    }
  }
  io_unit* u = search(n);
  if (u == nullptr && create) u = insert_unit(n);
  if (u != nullptr) cache_unit(u);
  return u;
}

io_unit* find_unit(int32_t n) { return get_external_unit(n, false); }

io_unit* first_unit() { return unit_root; }

void release_unit(io_unit* u) {
  uncache_unit(u);
  delete_unit(u);
  free_mem(u->file);
  free_format_cache(&u->formats);
  fbuf_free(u->fbuf);
  u->fbuf = nullptr;
  free_mem(u);
}

void drop_standard_output() {
  io_unit* u = find_unit(options.stdout_unit);
  if (u != nullptr) u->write_failed = true;
}

void output_failed(io_unit* u, st_parameter_common* cmp) {
  u->write_failed = true;
  generate_error(cmp, LIBERROR_OS, nullptr);
}

void close_unit(io_unit* u, st_parameter_common* cmp) {
  assert(u != nullptr);
  // The unit is still in the table, named, for a report: a fatal one ends
  // the process here, and the exit finds u without a stream.
  released_at_end release{u};
  if (close_stream(u)) return;
  if (cmp != nullptr) output_failed(u, cmp);
  report_lost_output(u);
  output_lost_at_exit = true;
}

void close_units() {
  output_lost_at_exit = false;
  while (unit_root != nullptr) close_unit(unit_root, nullptr);
  if (output_lost_at_exit && in_exit_cleanup) {
    hold_own_console();
    platform()._exit(exit_status_in_progress > 0 ? exit_status_in_progress
                                                 : 1);  // the first report's status stands
  }
}
