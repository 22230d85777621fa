// libFuzzer target of the free-form reader: any bytes as standard input.
//
// Any input must end the program's read statement (two double items from
// unit 5) in one of three ways: success, a bad-value error naming item 1 or
// 2, or an end-of-file report; never a crash, a leak or a sanitizer report.
// The statement asks to handle its errors itself, so the error path records
// the outcome and returns instead of ending the process. Each input is read
// three times, delivered whole, a byte per read and a line per read, and
// the three outcomes must agree to the bit.
//
// Build (clang only) and run for a bounded time from the seed corpus:
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUELMARIN_FUZZ=ON \
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build-fuzz --target read_fuzz -j8
//   mkdir -p build-fuzz/corpus
//   build-fuzz/tests/fuzz/read_fuzz -max_total_time=60 build-fuzz/corpus tests/fuzz/corpus
// (the first directory receives what the run finds; the seeds stay as they
// are). CTest runs the same as the test fuzz.read in a fuzz build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "error.h"
#include "fake_platform.h"
#include "runtime.h"
#include "unit.h"

namespace {

constexpr uint64_t MARK = 0x7ff8dead00000000;  // a NaN no input produces

struct outcome {
  uint64_t items[2];
  int32_t flags, iostat;
  std::string message;
};

[[noreturn]] void fail(const char* why, const outcome& o) {
  std::fprintf(stderr, "read_fuzz: %s: outcome %d, iostat %d, message \"%s\"\n", why,
               static_cast<int>(o.flags), static_cast<int>(o.iostat), o.message.c_str());
  std::abort();
}

outcome read_statement(const uint8_t* data, size_t size, size_t chunk, bool lines) {
  fake_platform fake;
  fake.input.assign(reinterpret_cast<const char*>(data), size);
  fake.read_chunk = chunk;
  fake.input_lines = lines;
  fake_platform_scope scope(fake);
  init();

  outcome o{{MARK + 1, MARK + 2}, 0, 0, ""};
  double items[2];
  std::memcpy(items, o.items, sizeof items);
  char msg[100];
  st_parameter_dt dt{};
  dt.common.flags = IOPARM_DT_LIST_FORMAT | IOPARM_HAS_IOSTAT | IOPARM_HAS_IOMSG;
  dt.common.unit = 5;
  dt.common.filename = "fuzz";
  dt.common.line = 21;
  dt.common.iostat = &o.iostat;
  dt.common.iomsg = msg;
  dt.common.iomsg_len = sizeof msg;
  st_read(&dt);
  transfer_real(&dt, &items[0], 8);
  transfer_real(&dt, &items[1], 8);
  st_read_done(&dt);
  close_units();

  std::memcpy(o.items, items, sizeof items);
  o.flags = dt.common.flags & IOPARM_LIBRETURN_MASK;
  if (o.iostat != 0) {
    o.message.assign(msg, sizeof msg);
    o.message.erase(o.message.find_last_not_of(' ') + 1);
  }
  return o;
}

bool item_message(const std::string& m) {
  for (const char* form : {"Bad real number in item %d of list input",
                           "Zero repeat count in item %d of list input",
                           "Repeat count overflow in item %d of list input"}) {
    for (int item : {1, 2}) {
      char text[100];
      std::snprintf(text, sizeof text, form, item);
      if (m == text) return true;
    }
  }
  return false;
}

void check(const outcome& o) {
  switch (o.flags) {
    case IOPARM_LIBRETURN_OK:
      if (o.iostat != 0) fail("success with a status", o);
      break;
    case IOPARM_LIBRETURN_ERROR:
      if (o.iostat != LIBERROR_READ_VALUE || !item_message(o.message)) fail("unexpected error", o);
      break;
    case IOPARM_LIBRETURN_END:
      if (o.iostat != LIBERROR_END || o.message != "End of file") fail("unexpected end", o);
      break;
    default:
      fail("unexpected outcome", o);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  outcome whole = read_statement(data, size, 0, false);
  check(whole);
  // How the bytes arrive must not show in the outcome.
  for (outcome other : {read_statement(data, size, 1, false), read_statement(data, size, 0, true)}) {
    if (std::memcmp(other.items, whole.items, sizeof whole.items) != 0 ||
        other.flags != whole.flags || other.iostat != whole.iostat ||
        other.message != whole.message)
      fail("outcome depends on how the input is delivered", other);
  }
  return 0;
}
