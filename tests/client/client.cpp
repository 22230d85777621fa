// A program of its own that uses the runtime through its public header
// alone: a greeting on the console and three rows in a file it names.
#include "runtime.h"

int main(int, char** argv) {
  init();
  store_exe_path(argv[0]);
  st_parameter_dt dt{};
  dt.common.flags = IOPARM_DT_LIST_FORMAT;
  dt.common.unit = 6;
  dt.common.filename = "client";
  dt.common.line = 1;
  st_write(&dt);
  transfer_character(&dt, "hello,", 6);
  transfer_character(&dt, " runtime", 8);
  st_write_done(&dt);

  st_parameter_open op{};
  op.common.flags = IOPARM_OPEN_HAS_FILE | IOPARM_OPEN_HAS_STATUS;
  op.common.unit = 3;
  op.common.filename = "client";
  op.common.line = 2;
  op.file = "client.dat";
  op.file_len = 10;
  op.status = "REPLACE";
  op.status_len = 7;
  st_open(&op);
  for (int i = 1; i <= 3; ++i) {
    double v = i * 0.5;
    st_parameter_dt row{};
    row.common.flags = IOPARM_DT_HAS_FORMAT;
    row.common.unit = 3;
    row.common.filename = "client";
    row.common.line = 3;
    row.format = "(e20.10)";
    row.format_len = 8;
    st_write(&row);
    transfer_real(&row, &v, 8);
    st_write_done(&row);
  }
  st_parameter_close cl{};
  cl.common.unit = 3;
  cl.common.filename = "client";
  cl.common.line = 4;
  st_close(&cl);
  stop_numeric(-1);
}
