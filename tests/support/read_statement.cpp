/*
 * Runs one list-directed READ through the runtime's own calls: open the statement, transfer each
 * item, close it, then take the outcome from the block's flags.
 */
#include "read_statement.h"

#include "runtime.h"

read_outcome read_two_items(double albedo, double distance, bool handled, const char* file) {
  read_outcome o{albedo, distance, 0, 0, ""};
  char msg[256];
  st_parameter_dt dt{};
  dt.common.flags = IOPARM_DT_LIST_FORMAT;
  if (handled) dt.common.flags |= IOPARM_HAS_IOSTAT | IOPARM_HAS_IOMSG;
  dt.common.unit = 5;
  dt.common.filename = file;
  dt.common.line = 21;
  dt.common.iostat = &o.iostat;
  dt.common.iomsg = msg;
  dt.common.iomsg_len = sizeof msg;
  st_read(&dt);
  transfer_real(&dt, &o.albedo, 8);
  transfer_real(&dt, &o.distance, 8);
  st_read_done(&dt);
  o.result = dt.common.flags & IOPARM_LIBRETURN_MASK;
  if (handled && o.result != IOPARM_LIBRETURN_OK) {
    o.message.assign(msg, sizeof msg);
    // If the text is all blanks, npos + 1 wraps to 0 and everything is erased.
    o.message.erase(o.message.find_last_not_of(' ') + 1);
  }
  return o;
}
