// A unit's record in a data-transfer statement: characters reserved beyond
// the fast path of write_block, record ends, and the end of the file.
#include "record.h"

#include <cerrno>
#include <cstring>

#include "error.h"
#include "runtime_options.h"

char* write_block_slow(st_parameter_dt* dtp, size_t n) {
  io_unit* u = dtp->u.current_unit;
  if (static_cast<size_t>(u->bytes_left < 0 ? 0 : u->bytes_left) < n) {
    bool console = u->unit_number == options.stdout_unit || u->unit_number == options.stderr_unit;
    if (console && u->recl == options.default_recl) {
      u->bytes_left = u->recl;  // console records have no practical limit
    } else {
      generate_error(&dtp->common, LIBERROR_EOR, nullptr);
    }
  }
  u->bytes_left -= static_cast<int32_t>(n);
  char* p = fbuf_alloc(u->fbuf, n);
  if (p == nullptr) generate_error(&dtp->common, LIBERROR_OS, nullptr);
  return p;
}

void record_out_of_place(st_parameter_dt* dtp) {
  const char* start = dtp->u.record_start;
  const size_t n = static_cast<size_t>(dtp->u.record_out - start);
  dtp->u.record_out = nullptr;
  if (n > 0) std::memcpy(write_block(dtp, n), start, n);
}

void next_record(st_parameter_dt* dtp, int done) {
  io_unit* u = dtp->u.current_unit;
  u->read_bad = false;
  if (dtp->u.mode == WRITING) {
    fbuf_seek(u->fbuf, 0, 2);
    char* p = fbuf_alloc(u->fbuf, 2);
    if (p == nullptr) generate_error(&dtp->common, LIBERROR_OS, nullptr);
    p[0] = '\r';
    p[1] = '\n';
  } else {
    int c;
    errno = 0;
    do {
      c = fbuf_getc(u->fbuf, u->s);
    } while (c != -1 && c != '\n');
    if (c == -1) {
      if (errno != 0) generate_error(&dtp->common, LIBERROR_OS, nullptr);
      hit_eof(dtp);
    }
  }

  if (done) {
    u->current_record = false;
  } else {
    pre_position(u);
  }

  // The whole record, terminator included, goes to the stream in one piece.
  // A refused write is reported: the record would otherwise be lost
  // while the run ends as a success.
  if (fbuf_flush(u->fbuf, u->s, u->mode) != 0) output_failed(u, &dtp->common);
}

void hit_eof(st_parameter_dt* dtp) {
  io_unit* u = dtp->u.current_unit;
  if (u->flags.access == ACCESS_SEQUENTIAL) {
    if (u->endfile == AFTER_ENDFILE) {
      u->current_record = false;
      generate_error(&dtp->common, LIBERROR_ENDFILE, nullptr);
    } else {
      u->endfile = AFTER_ENDFILE;
      u->current_record = false;
      generate_error(&dtp->common, LIBERROR_END, nullptr);
    }
  } else {
    u->endfile = AT_ENDFILE;
    generate_error(&dtp->common, LIBERROR_END, nullptr);
  }
}
