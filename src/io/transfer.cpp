// Data-transfer statements: begin, items, done; reserving characters in the
// current record and ending records.
#include "transfer.h"

#include <cerrno>
#include <cstring>

#include "error.h"
#include "format_walk.h"
#include "list_read.h"
#include "list_write.h"
#include "open_close.h"
#include "startup.h"

namespace {

void pre_position(io_unit* u) {
  if (!u->current_record) {
    u->bytes_left = u->recl;
    u->current_record = true;
  }
}

// Connects a unit that has a table entry but no stream, as a program's first
// statement on a unit it never opened: to the file "fort.N", read-write.
bool connect_implicitly(st_parameter_dt* dtp, io_unit* u) {
  st_parameter_open op{};
  op.common = dtp->common;
  op.common.flags &= IOPARM_LIBRETURN_MASK | IOPARM_ERR | IOPARM_END | IOPARM_EOR |
                     IOPARM_HAS_IOSTAT | IOPARM_HAS_IOMSG;
  unit_flags flags = unspecified_flags();
  flags.action = ACTION_READWRITE;
  flags.status = STATUS_UNKNOWN;
  bool ok = new_unit(&op, u, &flags);
  dtp->common.flags =
      (dtp->common.flags & ~IOPARM_LIBRETURN_MASK) | (op.common.flags & IOPARM_LIBRETURN_MASK);
  return ok;
}

void data_transfer_init(st_parameter_dt* dtp, bool read_flag) {
  library_start(&dtp->common);
  dtp->u = {};
  dtp->u.mode = read_flag ? READING : WRITING;
  if (statement_failed(dtp)) return;

  if (dtp->common.unit < 0) {
    generate_error(&dtp->common, LIBERROR_BAD_OPTION, "Bad unit number in OPEN statement");
    return;
  }
  io_unit* u = find_or_create_unit(dtp->common.unit);
  if (u->s == nullptr && !connect_implicitly(dtp, u)) return;  // the entry is gone
  dtp->u.current_unit = u;

  if (read_flag && u->flags.action == ACTION_WRITE) {
    generate_error(&dtp->common, LIBERROR_BAD_ACTION, "Cannot read from file opened for WRITE");
    return;
  }
  if (!read_flag && u->flags.action == ACTION_READ) {
    generate_error(&dtp->common, LIBERROR_BAD_ACTION, "Cannot write to file opened for READ");
    return;
  }

  dtp->u.first_item = true;
  if (dtp->common.flags & IOPARM_DT_HAS_FORMAT) {
    parse_format(dtp);
    if (statement_failed(dtp)) return;
  }

  u->decimal_status = u->flags.decimal;
  u->delim_status = u->flags.delim;
  dtp->u.sign_status = u->flags.sign;

  if (dtp->u.mode != u->mode) {
    ptrdiff_t ahead = fbuf_reset(u);
    if (ahead != 0) sseek(u->s, static_cast<gfc_offset>(ahead), 1);
    sflush(u->s);
  }
  flush_if_preconnected(u->s);

  u->mode = dtp->u.mode;
  pre_position(u);

  if (read_flag && u->read_bad) {
    generate_error(&dtp->common, LIBERROR_BAD_OPTION, "Cannot READ after a nonadvancing WRITE");
    return;
  }
  if (!read_flag) u->read_bad = true;

  if (dtp->common.flags & IOPARM_DT_LIST_FORMAT)
    dtp->u.transfer = read_flag ? list_formatted_read : list_formatted_write;
  else
    start_formatted_transfer(dtp);
}

// Truncates the file at the position; only flushes a stream that cannot be
// truncated.
void unit_truncate(io_unit* u, gfc_offset pos, st_parameter_common* cmp) {
  if (u->flags.form == FORM_FORMATTED) {
    if (u->mode == WRITING) {
      fbuf_flush(u, WRITING);
    } else {
      ptrdiff_t ahead = fbuf_reset(u);
      if (ahead != 0) pos += static_cast<gfc_offset>(ahead);
    }
  }
  if (is_special(u->s) || !is_seekable(u->s)) {
    // Nothing to truncate, but what the flush could not write is lost.
    if (sflush(u->s) != 0) output_failed(u, cmp);
    return;
  }
  if (struncate(u->s, pos) != 0) {
    u->endfile = NO_ENDFILE;
    output_failed(u, cmp);  // what it holds must not go over the old file
    return;
  }
  u->endfile = AT_ENDFILE;
}

[[gnu::always_inline]] inline void finalize_transfer(st_parameter_dt* dtp) {
  io_unit* u = dtp->u.current_unit;
  if (statement_failed(dtp) || u == nullptr) {
    if (u != nullptr) unlock_unit(u);
    return;
  }

  if (dtp->u.mode == READING && (dtp->common.flags & IOPARM_DT_LIST_FORMAT)) {
    dtp->u.eof_jump = true;
    try {
      finish_list_read(dtp);
    } catch (eof_escape&) {
      generate_error(&dtp->common, LIBERROR_END, nullptr);
    }
    dtp->u.eof_jump = false;
    unlock_unit(u);
    return;
  }

  if (dtp->u.mode == WRITING) {
    u->current_record = false;
    next_record(dtp, 1);  // from the end of what the record holds
  }
  unlock_unit(u);
}

}  // namespace

void output_failed(io_unit* u, st_parameter_common* cmp) {
  u->write_failed = true;
  generate_error(cmp, LIBERROR_OS, nullptr);
}

void st_write(st_parameter_dt* dtp) { data_transfer_init(dtp, false); }
void st_read(st_parameter_dt* dtp) { data_transfer_init(dtp, true); }

void transfer_character(st_parameter_dt* dtp, const char* text, int32_t len) {
  if (statement_failed(dtp)) return;
  if (text == nullptr && len == 0) text = "";
  dtp->u.transfer(dtp, BT_CHARACTER, const_cast<char*>(text), 1, static_cast<size_t>(len), 1);
}

void transfer_real(st_parameter_dt* dtp, void* value, int32_t kind) {
  if (statement_failed(dtp)) return;
  size_t size = kind == 10 ? 12 : static_cast<size_t>(kind);
  dtp->u.transfer(dtp, BT_REAL, value, kind, size, 1);
}

void st_write_done(st_parameter_dt* dtp) {
  finalize_transfer(dtp);
  if (statement_failed(dtp)) return;
  io_unit* u = dtp->u.current_unit;
  if (u == nullptr || u->flags.access != ACCESS_SEQUENTIAL) return;
  switch (u->endfile) {
    case AT_ENDFILE: break;
    case AFTER_ENDFILE: u->endfile = AT_ENDFILE; break;
    case NO_ENDFILE:
      // Written before the end of an existing file: what followed is gone.
      unit_truncate(u, stell(u->s), &dtp->common);
      break;
  }
}

void st_read_done(st_parameter_dt* dtp) { finalize_transfer(dtp); }

char* write_block_slow(st_parameter_dt* dtp, size_t n) {
  io_unit* u = dtp->u.current_unit;
  if (static_cast<size_t>(u->bytes_left < 0 ? 0 : u->bytes_left) < n) {
    bool console = u->unit_number == options.stdout_unit || u->unit_number == options.stderr_unit;
    if (console && u->recl == options.default_recl) {
      u->bytes_left = u->recl;  // console records have no practical limit
    } else {
      generate_error(&dtp->common, LIBERROR_EOR, nullptr);
      return nullptr;
    }
  }
  u->bytes_left -= static_cast<int32_t>(n);
  char* p = fbuf_alloc(u, n);
  if (p == nullptr) {
    generate_error(&dtp->common, LIBERROR_OS, nullptr);
    return nullptr;
  }
  return p;
}

void next_record(st_parameter_dt* dtp, int done) {
  io_unit* u = dtp->u.current_unit;
  u->read_bad = false;
  if (dtp->u.mode == WRITING) {
    fbuf_seek(u, 0, 2);
    char* p = fbuf_alloc(u, 2);
    if (p == nullptr) {
      generate_error(&dtp->common, LIBERROR_OS, nullptr);
      return;
    }
    p[0] = '\r';
    p[1] = '\n';
  } else {
    int c;
    errno = 0;
    do {
      c = fbuf_getc(u);
    } while (c != -1 && c != '\n');
    if (c == -1) {
      if (errno != 0)
        generate_error(&dtp->common, LIBERROR_OS, nullptr);
      else
        hit_eof(dtp);
      return;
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
  if (fbuf_flush(u, u->mode) != 0) output_failed(u, &dtp->common);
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
