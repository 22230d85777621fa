// The statement I/O runtime: statement blocks and the calls a program makes.
// A program fills a block, calls the begin operation, one transfer per item
// and the done operation; OPEN and CLOSE are one call each. Errors never come
// back: the runtime reports them on standard error and ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

struct io_unit;
struct format_data;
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
enum unit_blank : int32_t { BLANK_NULL = 0, BLANK_ZERO = 1, BLANK_UNSPECIFIED = 2 };
enum unit_sign : int32_t {
  SIGN_PROCDEFINED = 0,
  SIGN_SUPPRESS = 1,
  SIGN_PLUS = 2,
  SIGN_UNSPECIFIED = 3,
};
enum unit_advance : int32_t { ADVANCE_YES = 0, ADVANCE_NO = 1, ADVANCE_UNSPECIFIED = 2 };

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

struct st_parameter_common {
  int32_t flags;
  int32_t unit;
  const char* filename;  // source file of the statement, for error reports
  int32_t line;          // source line of the statement
  int32_t iomsg_len;     // reserved
  char* iomsg;           // reserved
  int32_t* iostat;       // reserved
};

using transfer_handler = void (*)(st_parameter_dt*, bt, void*, int kind, size_t size,
                                  size_t nelems);

// The runtime's private statement state: cleared when a transfer begins and
// owned by the runtime until the done call.
struct st_parameter_dt_private {
  transfer_handler transfer;
  io_unit* current_unit;
  int32_t item_count;
  unit_mode mode;
  unit_blank blank_status;
  unit_sign sign_status;
  int32_t scale_factor;
  int32_t max_pos, skips, pending_spaces;
  int32_t sf_seen_eor;
  unit_advance advance_status;
  bool reversion_flag : 1;
  bool first_item : 1;
  bool seen_dollar : 1;
  bool eor_condition : 1;
  bool no_leading_blank : 1;
  bool char_flag : 1;
  bool input_complete : 1;
  bool at_eol : 1;
  bool comma_flag : 1;
  bool namelist_mode : 1;
  bool nml_read_error : 1;
  bool sf_read_comma : 1;
  bool line_buffer_enabled : 1;
  bool unit_is_internal : 1;
  bool at_eof : 1;
  bool g0_no_blanks : 1;
  char last_char, nml_delim;
  int32_t repeat_count, saved_length, saved_used;
  bt saved_type;
  char* saved_string;
  char* scratch;
  char* line_buffer;
  format_data* fmt;
  bool eof_jump;  // armed: an end of input while the statement ends fails it
  void* ionml;
  int32_t expanded_read;
  alignas(8) unsigned char value[32];
  int64_t size_used;
};

struct st_parameter_dt {
  st_parameter_common common;
  int64_t rec;
  int64_t* size;
  int64_t* iolength;
  void* internal_unit_desc;
  const char* format;  // format text (flag IOPARM_DT_HAS_FORMAT), not terminated
  int32_t format_len;
  int32_t advance_len;
  const char* advance;
  char* internal_unit;
  int32_t internal_unit_len;
  int32_t namelist_name_len;
  const char* namelist_name;
  st_parameter_dt_private u;
  int32_t* id;
  int64_t pos;
  const char* asynchronous;
  int32_t asynchronous_len;
  int32_t blank_len;
  const char* blank;
  const char* decimal;
  int32_t decimal_len;
  int32_t delim_len;
  const char* delim;
  const char* pad;
  int32_t pad_len;
  int32_t round_len;
  const char* round;
  const char* sign;
  int32_t sign_len;
};

struct st_parameter_open {
  st_parameter_common common;
  int32_t recl_in;
  int32_t file_len;
  const char* file;  // file name (IOPARM_OPEN_HAS_FILE), blank-padded, not terminated
  const char* status;
  int32_t status_len;
  int32_t access_len;
  const char* access;
  const char* form;
  int32_t form_len;
  int32_t blank_len;
  const char* blank;
  const char* position;
  int32_t position_len;
  int32_t action_len;
  const char* action;
  const char* delim;
  int32_t delim_len;
  int32_t pad_len;
  const char* pad;
  const char* convert;
  int32_t convert_len;
  int32_t decimal_len;
  const char* decimal;
  const char* encoding;
  int32_t encoding_len;
  int32_t round_len;
  const char* round;
  const char* sign;
  int32_t sign_len;
  int32_t asynchronous_len;
  const char* asynchronous;
};

struct st_parameter_close {
  st_parameter_common common;
  const char* status;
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
