// libFuzzer target of a whole run: any bytes as standard input go through the
// runtime's start-up, the read, every console and data-file write and the
// exit, with descriptors 0, 1, 2 and the data file in memory.
//
// Every input must end in one of two ways, as a user would see it:
//   - status 0, nothing on standard error, the nine console records and a
//     data file of 1003 whole records, and byte for byte the same console
//     and data file as a run whose input is just the two values the read
//     stored, typed plainly (so the input's form never shows in the output);
//   - status 2 with the report of the read at line 21 on unit 5, whose
//     message is what the same read statement with IOSTAT returns, the six
//     console records before the read, and no data file.
// Never a crash, a hang or a sanitizer report. The run with the fuzzed input
// has terminals on descriptors 0 and 1 (one line per read, one write per
// record); the plain run has files there, so the comparison covers both
// kinds of stream.
//
// The main routine ends the process. Here exit and _exit are wrapped at link
// time (-Wl,--wrap=exit,--wrap=_exit): during a run they do what the exit
// would (the runtime's exit-time closing) and return to the target with
// longjmp, so every run stays in this process and its coverage counts. What
// would die with a real process is reset after each run, the error path's
// one-report latch through its test hook.
//
// Build (clang only) and run for a bounded time from the reader's seeds:
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUELMARIN_FUZZ=ON \
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build-fuzz --target run_fuzz -j8
//   mkdir -p build-fuzz/run_corpus
//   build-fuzz/tests/fuzz/run_fuzz -max_total_time=60 build-fuzz/run_corpus tests/fuzz/corpus
// CTest runs the same as the test fuzz.run in a fuzz build.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "fake_platform.h"
#include "read_statement.h"
#include "runtime.h"
#include "unit.h"
#include "whole_run.h"

// NOLINTNEXTLINE(bugprone-reserved-identifier): the names the linker's --wrap gives
extern "C" [[noreturn]] void __real_exit(int status);
// NOLINTNEXTLINE(bugprone-reserved-identifier): the names the linker's --wrap gives
extern "C" [[noreturn]] void __real__exit(int status);

namespace {

constexpr const char data_name[] = "quelmarin.dat";

// Descriptors 0, 1, 2 and the data file, in memory; with terminals on 0 and
// 1, a line per read.
fake_platform memory_platform(const std::string& input, bool terminal) {
  fake_platform p;
  p.files_in_memory = true;
  p.input = input;
  p.input_lines = terminal;
  p.tty[0] = p.tty[1] = terminal;
  return p;
}

// --- a run, ended by the wrapped exit ---

bool in_run = false;
bool exit_handlers_ran = false;
int run_status = -1;
std::jmp_buf run_end;

struct run_result {
  int status;
  std::string out, err;
  bool data_exists;
  std::string data;
};

[[noreturn]] void fail(const char* why, const std::string& input, const run_result& r) {
  std::fprintf(stderr, "run_fuzz: %s\n  input (%zu bytes): \"", why, input.size());
  for (unsigned char c : input.substr(0, 200))
    std::fprintf(stderr, c >= 32 && c < 127 && c != '"' && c != '\\' ? "%c" : "\\x%02x", c);
  std::fprintf(stderr,
               "\"\n  status %d, %zu bytes on stdout, data file %s (%zu bytes)\n"
               "  stderr: \"%s\"\n",
               r.status, r.out.size(), r.data_exists ? "present" : "absent", r.data.size(),
               r.err.c_str());
  std::abort();
}

fake_platform sys;  // the run's descriptors and data file

run_result whole_run(const std::string& input, bool terminal) {
  sys = memory_platform(input, terminal);
  run_status = -1;
  exit_handlers_ran = false;
  {
    fake_platform_scope scope(sys);
    in_run = true;
    if (setjmp(run_end) == 0) {
      static char name[] = "/run_fuzz";
      run_program_as(name);
      run_status = -2;  // returned: the main routine must end the process
    }
    in_run = false;
  }
  // What a real process would take with it when it ends.
  error_reset_for_tests();
  auto data = sys.files.find(data_name);
  bool data_exists = data != sys.files.end();
  run_result r{run_status, sys.out[1], sys.out[2], data_exists, data_exists ? data->second : ""};
  // Nothing of the run stays allocated: libFuzzer takes more allocations
  // than releases in one input for a leak, and runs it again to look.
  sys = fake_platform{};
  if (run_status == -2) fail("the main routine returned", input, r);
  if (first_unit() != nullptr) fail("units still connected after the exit-time closing", input, r);
  return r;
}

}  // namespace

// During a run, the process exit: the exit-time closing the runtime
// registered, then back to the target. Outside a run, the real ones.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the names the linker's --wrap gives
extern "C" [[noreturn]] void __wrap__exit(int status) {
  if (!in_run) __real__exit(status);
  run_status = status;
  std::longjmp(run_end, 1);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier): the names the linker's --wrap gives
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (!in_run) __real_exit(status);
  run_status = status;
  if (!exit_handlers_ran) {
    exit_handlers_ran = true;
    cleanup();
  }
  std::longjmp(run_end, 1);
}

namespace {

// --- the read alone, reporting through IOSTAT ---

read_outcome read_alone(const std::string& input) {
  fake_platform fake = memory_platform(input, false);
  fake_platform_scope scope(fake);
  init();
  // From the main routine's starting values.
  read_outcome o = read_two_items(std::nan(""), std::nan(""), true, "quelmarinlog");
  close_units();
  return o;
}

std::vector<std::string> records(const std::string& s, bool* whole) {
  std::vector<std::string> r;
  size_t at = 0;
  for (size_t end; (end = s.find("\r\n", at)) != std::string::npos; at = end + 2)
    r.push_back(s.substr(at, end - at));
  *whole = at == s.size();
  return r;
}

const char* const console_before_read[] = {
    " Curso Tervaldine, Brusvantel (2013)",
    "   ",
    " Calcula espectro solar reflejado y reemitido",
    " por un cuerpo en equlibrio termico  ",
    "   ",
    " ingrese albedo, distancia heliocentrica (ej: 0.3,1.5)",
};
constexpr const char heading[] = " Temperatura de equilibrio para rotador rapido, lento:";
constexpr const char column_heading[] = " lambda en metros, reflejada, emitida rapido, lento";

std::string console_head() {
  std::string s;
  for (const char* r : console_before_read) s += std::string(r) + "\r\n";
  return s;
}

std::string plain(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Runs of the plain input, by the bits of the two values.
std::map<std::pair<uint64_t, uint64_t>, run_result> plain_runs;

const run_result& plain_run(double albedo, double distance) {
  uint64_t a, d;
  std::memcpy(&a, &albedo, sizeof a);
  std::memcpy(&d, &distance, sizeof d);
  auto key = std::make_pair(a, d);
  auto it = plain_runs.find(key);
  if (it != plain_runs.end()) return it->second;
  if (plain_runs.size() >= 256) plain_runs.clear();
  std::string input = plain(albedo) + "," + plain(distance) + "\n";
  return plain_runs.emplace(key, whole_run(input, false)).first->second;
}

void check_complete(const std::string& input, const run_result& r, const read_outcome& o) {
  if (!r.err.empty()) fail("status 0 with text on stderr", input, r);
  bool whole;
  std::vector<std::string> con = records(r.out, &whole);
  if (!whole || con.size() != 9) fail("the console does not hold nine whole records", input, r);
  for (int i = 0; i < 6; ++i)
    if (con[i] != console_before_read[i])
      fail("a console record before the read differs", input, r);
  if (con[6] != "   " || con[7] != heading)
    fail("the console's temperature heading differs", input, r);
  if (!r.data_exists) fail("status 0 without a data file", input, r);
  std::vector<std::string> dat = records(r.data, &whole);
  if (!whole || dat.size() != 1003)
    fail("the data file does not hold 1003 whole records", input, r);
  if (dat[0] != heading || dat[1] != con[8] || dat[2] != column_heading)
    fail("the data file's first three records differ", input, r);
  for (size_t i = 3; i < dat.size(); ++i)
    if (dat[i].size() != 80) fail("a table row is not 80 characters", input, r);

  const run_result& p = plain_run(o.albedo, o.distance);
  if (p.status != 0 || p.out != r.out || p.data != r.data)
    fail("the outputs differ from those of the same two values typed plainly", input, r);
}

void check_failed(const std::string& input, const run_result& r, const read_outcome& o) {
  if (r.status != 2) fail("the read failed, but not with status 2", input, r);
  std::string report =
      "At line 21 of file quelmarinlog (unit = 5, file = 'stdin')\n"
      "quelmarin runtime error: " +
      o.message + "\n";
  if (r.err != report) fail("the report is not the read statement's own", input, r);
  if (r.out != console_head())
    fail("the console does not hold the six records before the read", input, r);
  if (r.data_exists) fail("a failed read left a data file", input, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  read_outcome o = read_alone(input);
  run_result r = whole_run(input, true);
  if (r.status == 0 && o.result == IOPARM_LIBRETURN_OK)
    check_complete(input, r, o);
  else if (o.result != IOPARM_LIBRETURN_OK)
    check_failed(input, r, o);
  else
    fail("the read alone succeeds, the run does not", input, r);
  return 0;
}
