// The statement I/O runtime: statement blocks and the calls a program makes.
// A program fills a block, calls the begin operation, one transfer per item
// and the done operation; OPEN and CLOSE are one call each. Errors never come
// back: the runtime reports them on standard error and ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

struct io_unit;
struct format_data;
struct fnode;
struct st_parameter_dt;

// Item type passed with every item.
enum bt : int32_t {
  BT_NULL = 0,
  BT_INTEGER = 1,
  BT_LOGICAL = 2,
  BT_CHARACTER = 3,
  BT_REAL = 4,
  BT_COMPLEX = 5,
};

enum unit_mode : int32_t { READING = 0, WRITING = 1 };
enum unit_sign : int32_t {
  SIGN_PROCDEFINED = 0,
  SIGN_SUPPRESS = 1,
  SIGN_PLUS = 2,
  SIGN_UNSPECIFIED = 3,
};

// Bits of st_parameter_common::flags.
enum : int32_t {
  IOPARM_LIBRETURN_MASK = 0x3,  // outcome, kept by the runtime
  IOPARM_LIBRETURN_OK = 0,
  IOPARM_LIBRETURN_ERROR = 1,
  IOPARM_LIBRETURN_END = 2,
  IOPARM_LIBRETURN_EOR = 3,
  IOPARM_ERR = 0x4,
  IOPARM_END = 0x8,
  IOPARM_EOR = 0x10,
  IOPARM_HAS_IOSTAT = 0x20,
  IOPARM_HAS_IOMSG = 0x40,
  // data transfer
  IOPARM_DT_LIST_FORMAT = 0x80,
  IOPARM_DT_HAS_FORMAT = 0x1000,
  // OPEN
  IOPARM_OPEN_HAS_RECL_IN = 0x80,
  IOPARM_OPEN_HAS_FILE = 0x100,
  IOPARM_OPEN_HAS_STATUS = 0x200,
  // CLOSE
  IOPARM_CLOSE_HAS_STATUS = 0x80,
};

// What a program fills: the common block begins every statement block. The
// runtime reads a field only when its flag bit says the program gave it.
struct st_parameter_common {
  int32_t flags;
  int32_t unit;
  const char* filename;  // source file of the statement, for error reports
  int32_t line;          // source line of the statement
  int32_t iomsg_len;     // message variable (IOPARM_HAS_IOMSG)
  char* iomsg;
  int32_t* iostat;  // status variable (IOPARM_HAS_IOSTAT)
};

using transfer_handler = void (*)(st_parameter_dt*, bt, void*, int kind, size_t size,
                                  size_t nelems);

// The runtime's own statement state, owned by the runtime from the begin
// call to the done call. A program leaves it alone.
struct st_parameter_dt_private {
  // Cleared when a transfer begins.
  format_data* fmt;        // the parsed format of a format-directed statement
  const fnode* flat_node;  // a flat format: the descriptor of the next item,
  // The record built in place in its stream's buffer (the data file's
  // rows): where its next field goes, or null; record_start below.
  char* record_out;
  int32_t flat_left;   // a flat format: how many repeats of flat_node are left
  int32_t item_count;  // items so far, for the reader's messages
  unit_mode mode;
  unit_sign sign_status;  // the unit's sign mode, for this statement
  int32_t scale_factor;
  char field_sign[2];   // a number field's sign: not negative ('+' or blank), negative
  char field_point;     // and its decimal point: '.' or ','
  bool reversion_flag;  // the format has been taken up again from its last group
  bool first_item;
  bool char_flag;  // the previous free-form item was text
  // The free-form reader's: cleared too when a READ begins.
  bool input_complete;  // a slash was read: later items stay as they are
  bool at_eol;
  bool comma_flag;
  bool eof_jump;   // armed: an end of input while the statement ends fails it
  char last_char;  // one pushed-back character; 0 for none
  bt saved_type;
  int32_t repeat_count, saved_length, saved_used;
  char* saved_string;  // the number text being collected
  // Set as the statement begins, before anything reads them.
  transfer_handler transfer;  // the item handler of the statement's mode
  // The handler of a real item: one of its own where the statement's format
  // settles how each is written (the data file's rows), else one that hands
  // it to the item handler.
  void (*transfer_real)(st_parameter_dt*, const void* value, int32_t kind);
  io_unit* current_unit;
  char* record_start;  // where a record built in place began, with record_out
  // Written before it is read: never cleared.
  alignas(8) unsigned char value[32];  // the value a repeat count hands on
};

struct st_parameter_dt {
  st_parameter_common common;
  const char* format;  // format text (flag IOPARM_DT_HAS_FORMAT), not terminated
  int32_t format_len;
  st_parameter_dt_private u;
};

struct st_parameter_open {
  st_parameter_common common;
  int32_t recl_in;  // record length (IOPARM_OPEN_HAS_RECL_IN)
  int32_t file_len;
  const char* file;    // file name (IOPARM_OPEN_HAS_FILE), blank-padded, not terminated
  const char* status;  // STATUS text (IOPARM_OPEN_HAS_STATUS), not terminated
  int32_t status_len;
};

struct st_parameter_close {
  st_parameter_common common;
  const char* status;  // STATUS text (IOPARM_CLOSE_HAS_STATUS), not terminated
  int32_t status_len;
};

// Statements.
void st_write(st_parameter_dt* dtp);
void st_read(st_parameter_dt* dtp);
void transfer_character(st_parameter_dt* dtp, const char* text, int32_t len);
void transfer_real(st_parameter_dt* dtp, void* value, int32_t kind);
void st_write_done(st_parameter_dt* dtp);
void st_read_done(st_parameter_dt* dtp);
void st_open(st_parameter_open* opp);
void st_close(st_parameter_close* clp);

// Process.
void init();     // runtime start-up: run once before any statement
void cleanup();  // exit-time closing of every unit; registered by init()
[[noreturn]] void stop_numeric(int32_t code);  // -1: stop without a code
void set_options(int32_t count, const int32_t* values);
void set_args(int argc, char** argv);
void store_exe_path(const char* path);
