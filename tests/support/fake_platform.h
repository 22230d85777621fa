// The tests' platform table, one for the unit tests, the fault sweep and the
// fuzz targets. Descriptors 0, 1 and 2 live in memory or are the process's
// own; other files are on disk or in memory; and any call kind can be made
// to fail, come up short, make no progress or be interrupted.
#pragma once

#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

// The calls a fault can hit; CALL_MALLOC counts _malloc and _realloc alike.
// _isatty and _setmode never fail.
enum call_kind {
  CALL_OPEN,
  CALL_READ,
  CALL_WRITE,
  CALL_LSEEK,
  CALL_CHSIZE,
  CALL_CLOSE,
  CALL_FSTAT,
  CALL_DUP,
  CALL_LOCK,
  CALL_MALLOC,
  CALL_KINDS
};
// "_open" ... "_malloc/_realloc", as the table names them.
extern const char* const call_names[CALL_KINDS];

// From the at-th call of its kind (counted from 1), `count` calls fail with
// err; a failing close has released its descriptor all the same, as on
// Linux. With fd set, only that descriptor's calls are hit (and counted
// against `count`). A sticky fault, once it hits, stays on that descriptor
// for every later call: a disk that stays full.
struct call_fault {
  call_kind kind = CALL_WRITE;
  long at = 1;
  long count = 1;
  int err = EIO;
  bool no_progress = false;  // a read or write returns 0 instead of failing
  bool sticky = false;
  int fd = -1;
};

// NOLINTNEXTLINE(bugprone-reserved-identifier): a name in the copy the compiler makes
struct fake_platform {
  // Where the calls go: descriptors 0, 1 and 2 in memory (false: the
  // process's own), and named files on disk (true: in `files`).
  bool std_in_memory = true;
  bool files_in_memory = false;

  // Standard descriptors in memory.
  std::string input;  // what fd 0 delivers
  size_t input_pos = 0;
  size_t read_chunk = 0;     // >0: at most this many bytes per read of fd 0
  bool input_lines = false;  // fd 0 delivers one line per read, as a terminal does
  bool tty[3] = {false, false, false};
  bool own_console = false;  // a console window of this run alone
  // Descriptor 1 in memory as another name of this file in memory (a
  // console redirected onto the data file), when not empty.
  std::string stdout_file;
  bool std_closed[3] = {false, false, false};
  std::string out[3];        // what was written to fd 1 and 2
  bool pass_stderr = false;  // also hand fd 2 writes to the real standard error

  // Files in memory, by name; descriptors 3 and up are open on them.
  struct open_file {
    std::string name;
    size_t pos;
    int access;  // P_O_RDONLY, P_O_WRONLY or P_O_RDWR
  };
  std::map<std::string, std::string> files;
  std::map<int, open_file> open_files;

  // What the calls did.
  long calls[CALL_KINDS] = {};
  long* shared_calls = nullptr;          // when set, the counts go here too (memory a parent reads)
  std::vector<size_t> write_sizes[3];    // writes to fd 0..2 in memory
  std::vector<size_t> file_write_sizes;  // writes to other descriptors
  std::vector<std::pair<int, size_t>> write_log;  // (fd, bytes) of every write, in order
  std::vector<size_t> read_requests;              // counts asked of fd 0 in memory

  // Faults: the first that applies to a call decides it.
  std::vector<call_fault> faults;
  size_t short_write = 0;             // >0: every write takes at most this many bytes
  bool interrupt_each = false;        // every descriptor call is interrupted once first
  bool interrupted[CALL_KINDS] = {};  // the last call of the kind was

  // A fault whose `at` counts from the next call of its kind.
  void fail_next(call_fault f) {
    f.at += calls[f.kind];
    faults.push_back(f);
  }
  // Counts the call; true when it must fail, with errno set (or *no_progress,
  // for a read or write that takes nothing).
  bool fault(call_kind k, int fd = -1, bool* no_progress = nullptr);
};

// Installs the fake for the life of the object and restores the real table.
struct fake_platform_scope {
  explicit fake_platform_scope(fake_platform& f);
  ~fake_platform_scope();
};
