// A platform table for tests: descriptors 0, 1 and 2 live in memory, other
// descriptors pass through to POSIX, and any call kind can be made to fail,
// come up short, be interrupted or make no progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

enum call_kind { CALL_OPEN, CALL_READ, CALL_WRITE, CALL_LSEEK, CALL_CHSIZE, CALL_CLOSE,
                 CALL_FSTAT, CALL_DUP, CALL_MALLOC, CALL_KINDS };

struct fake_platform {
  // Standard descriptors in memory.
  std::string input;        // what fd 0 delivers
  size_t input_pos = 0;
  size_t read_chunk = 0;    // >0: at most this many bytes per read of fd 0
  bool input_lines = false; // fd 0 delivers one line per read, as a terminal does
  bool tty[3] = {false, false, false};
  bool std_closed[3] = {false, false, false};
  std::string out[3];       // what was written to fd 0..2 (out[1], out[2] in use)
  bool pass_stderr = false; // also hand fd 2 writes to the real standard error
  std::vector<size_t> write_sizes[3];
  std::vector<size_t> read_requests;           // counts asked of fd 0
  std::vector<std::pair<int, size_t>> write_log;  // (fd, bytes) of every write, in order

  // Fault injection, per call kind: the fail_at-th call (counted from 1) and
  // every later one while fail_count lasts fail with fail_errno.
  long calls[CALL_KINDS] = {};
  long fail_at[CALL_KINDS] = {};
  long fail_count[CALL_KINDS] = {};
  int fail_errno[CALL_KINDS] = {};
  int fail_fd = -1;          // >= 0: read/write faults hit only this descriptor
  int fail_fd_also = -1;     // ... and this one
  size_t short_write = 0;    // >0: at most this many bytes accepted per write
  int eintr_writes = 0;      // the next n writes fail with EINTR
  int zero_writes = 0;       // the next n writes return 0 without an error

  // Writes to descriptors >= 3 (the data file), sizes in order.
  std::vector<size_t> file_write_sizes;

  bool fault(call_kind k, int fd = -1);  // counts the call; true when it must fail
};

// Installs the fake for the life of the object and restores the real table.
struct fake_platform_scope {
  explicit fake_platform_scope(fake_platform& f);
  ~fake_platform_scope();
};

fake_platform& current_fake();
