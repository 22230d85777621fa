// Data-transfer statements: begin, items, done.
#include "transfer.h"

#include <cstddef>
#include <cstring>

#include "error.h"
#include "format_walk.h"
#include "list_read.h"
#include "list_write.h"
#include "open_close.h"
#include "record.h"

namespace {

// Connects a unit that has a table entry but no stream, as a program's first
// statement on a unit it never opened: to the file "fort.N", read-write. A
// failure is the statement's: its outcome goes back into the statement's
// block on its way to the entry.
void connect_implicitly(st_parameter_dt* dtp, io_unit* u) {
  st_parameter_open op{};
  op.common = dtp->common;
  op.common.flags &= IOPARM_LIBRETURN_MASK | IOPARM_ERR | IOPARM_END | IOPARM_EOR |
                     IOPARM_HAS_IOSTAT | IOPARM_HAS_IOMSG;
  unit_flags flags = unspecified_flags();
  flags.action = ACTION_READWRITE;
  flags.status = STATUS_UNKNOWN;
  try {
    new_unit(&op, u, &flags);
  } catch (const handled_outcome&) {
    dtp->common.flags =
        (dtp->common.flags & ~IOPARM_LIBRETURN_MASK) | (op.common.flags & IOPARM_LIBRETURN_MASK);
    throw;
  }
}

// The statement's private state, cleared as it begins. A WRITE clears its
// own part, rounded up to a whole number of 16 bytes for a few wide stores:
// the reader's fields that takes in too are no WRITE's concern.
constexpr size_t written_state = (offsetof(st_parameter_dt_private, input_complete) + 15) / 16 * 16;
static_assert(written_state <= offsetof(st_parameter_dt_private, value));
inline void clear_statement_state(st_parameter_dt* dtp, bool read_flag) {
  std::memset(&dtp->u, 0, read_flag ? offsetof(st_parameter_dt_private, value) : written_state);
}

// In line in st_write and st_read, each with its own direction.
[[gnu::always_inline]] inline void data_transfer_init(st_parameter_dt* dtp, bool read_flag) {
  library_start(&dtp->common);
  clear_statement_state(dtp, read_flag);
  dtp->u.mode = read_flag ? READING : WRITING;
  dtp->u.transfer_real = real_item_by_handler;
  if (statement_failed(dtp)) return;

  if (dtp->common.unit < 0)
    generate_error(&dtp->common, LIBERROR_BAD_OPTION, "Bad unit number in OPEN statement");
  io_unit* u = find_or_create_unit(dtp->common.unit);
  if (u->s == nullptr) connect_implicitly(dtp, u);
  dtp->u.current_unit = u;

  if (read_flag && u->flags.action == ACTION_WRITE)
    generate_error(&dtp->common, LIBERROR_BAD_ACTION, "Cannot read from file opened for WRITE");
  if (!read_flag && u->flags.action == ACTION_READ)
    generate_error(&dtp->common, LIBERROR_BAD_ACTION, "Cannot write to file opened for READ");

  dtp->u.first_item = true;
  if (dtp->common.flags & IOPARM_DT_HAS_FORMAT) parse_format(dtp, &u->formats);

  u->decimal_status = u->flags.decimal;
  u->delim_status = u->flags.delim;
  dtp->u.sign_status = u->flags.sign;
  dtp->u.field_sign[0] = u->flags.sign == SIGN_PLUS ? '+' : ' ';
  dtp->u.field_sign[1] = '-';
  dtp->u.field_point = u->flags.decimal == DECIMAL_COMMA ? ',' : '.';

  if (dtp->u.mode != u->mode) {
    ptrdiff_t ahead = fbuf_reset(u->fbuf, u->s, u->mode);
    if (ahead != 0) sseek(u->s, static_cast<gfc_offset>(ahead), 1);
    sflush(u->s);
  }
  flush_if_preconnected(u->s);

  u->mode = dtp->u.mode;
  pre_position(u);

  if (read_flag && u->read_bad)
    generate_error(&dtp->common, LIBERROR_BAD_OPTION, "Cannot READ after a nonadvancing WRITE");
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
      fbuf_flush(u->fbuf, u->s, WRITING);
    } else {
      ptrdiff_t ahead = fbuf_reset(u->fbuf, u->s, u->mode);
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
  }
  u->endfile = AT_ENDFILE;
}

[[gnu::always_inline]] inline void finalize_transfer(st_parameter_dt* dtp) {
  io_unit* u = dtp->u.current_unit;
  if (dtp->u.mode == READING && (dtp->common.flags & IOPARM_DT_LIST_FORMAT)) {
    bool end_met = false;
    {
      eof_armed armed(dtp);
      try {
        finish_list_read(dtp);
      } catch (eof_escape&) {
        end_met = true;
      }
    }
    if (end_met) generate_error(&dtp->common, LIBERROR_END, nullptr);
  } else if (dtp->u.mode == WRITING) {
    end_written_record(dtp);
  }
  unlock_unit(u);
}

}  // namespace

void st_write(st_parameter_dt* dtp) {
  statement_entry([dtp] { data_transfer_init(dtp, false); });
}
void st_read(st_parameter_dt* dtp) {
  statement_entry([dtp] { data_transfer_init(dtp, true); });
}

void transfer_character(st_parameter_dt* dtp, const char* text, int32_t len) {
  if (statement_failed(dtp)) return;
  if (text == nullptr && len == 0) text = "";
  statement_entry([=] {
    dtp->u.transfer(dtp, BT_CHARACTER, const_cast<char*>(text), 1, static_cast<size_t>(len), 1);
  });
}

void transfer_real(st_parameter_dt* dtp, void* value, int32_t kind) {
  if (statement_failed(dtp)) return;
  statement_entry([=] { dtp->u.transfer_real(dtp, value, kind); });
}

void st_write_done(st_parameter_dt* dtp) {
  if (statement_failed(dtp)) return;
  statement_entry([dtp] {
    finalize_transfer(dtp);
    io_unit* u = dtp->u.current_unit;
    if (u->flags.access != ACCESS_SEQUENTIAL) return;
    switch (u->endfile) {
      case AT_ENDFILE: break;
      case AFTER_ENDFILE: u->endfile = AT_ENDFILE; break;
      case NO_ENDFILE:
        // Written before the end of an existing file: what followed is gone.
        unit_truncate(u, stell(u->s), &dtp->common);
        break;
    }
  });
}

void st_read_done(st_parameter_dt* dtp) {
  if (statement_failed(dtp)) return;
  statement_entry([dtp] { finalize_transfer(dtp); });
}
