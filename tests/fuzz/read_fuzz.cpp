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
#include "read_statement.h"
#include "runtime.h"
#include "unit.h"

namespace {

constexpr uint64_t MARK = 0x7ff8dead00000000;  // a NaN no input produces

[[noreturn]] void fail(const char* why, const read_outcome& o) {
  std::fprintf(stderr, "read_fuzz: %s: outcome %d, iostat %d, message \"%s\"\n", why,
               static_cast<int>(o.result), static_cast<int>(o.iostat), o.message.c_str());
  std::abort();
}

double marked(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

read_outcome read_statement(const uint8_t* data, size_t size, size_t chunk, bool lines) {
  fake_platform fake;
  fake.input.assign(reinterpret_cast<const char*>(data), size);
  fake.read_chunk = chunk;
  fake.input_lines = lines;
  fake_platform_scope scope(fake);
  init();
  read_outcome o = read_two_items(marked(MARK + 1), marked(MARK + 2), true, "fuzz");
  close_units();
  return o;
}

// The same item, to the bit.
// NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits are the point (NaNs, -0)
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool item_message(const std::string& m) {
  for (const char* form :
       {"Bad real number in item %d of list input", "Zero repeat count in item %d of list input",
        "Repeat count overflow in item %d of list input"}) {
    for (int item : {1, 2}) {
      char text[100];
      std::snprintf(text, sizeof text, form, item);
      if (m == text) return true;
    }
  }
  return false;
}

void check(const read_outcome& o) {
  switch (o.result) {
    case IOPARM_LIBRETURN_OK:
      if (o.iostat != 0) fail("success with a status", o);
      break;
    case IOPARM_LIBRETURN_ERROR:
      if (o.iostat != LIBERROR_READ_VALUE || !item_message(o.message)) fail("unexpected error", o);
      break;
    case IOPARM_LIBRETURN_END:
      if (o.iostat != LIBERROR_END || o.message != "End of file") fail("unexpected end", o);
      break;
    default: fail("unexpected outcome", o);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_outcome whole = read_statement(data, size, 0, false);
  check(whole);
  // How the bytes arrive must not show in the outcome.
  for (const read_outcome& other :
       {read_statement(data, size, 1, false), read_statement(data, size, 0, true)}) {
    if (!same(other.albedo, whole.albedo) || !same(other.distance, whole.distance) ||
        other.result != whole.result || other.iostat != whole.iostat ||
        other.message != whole.message)
      fail("outcome depends on how the input is delivered", other);
  }
  return 0;
}
