// What one number field costs: the E20.10 field of the data file and the
// free-form real of the console, each beside std::to_chars of the same
// values (the digits alone) and snprintf.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fbuf.h"
#include "format.h"
#include "list_write.h"
#include "runtime.h"
#include "thermal.h"
#include "unit.h"
#include "write_float.h"

namespace {

// The 4000 values of a data file's rows for the worked example.
const std::vector<double>& table_values() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    temperatures t = equilibrium_temperatures(0.3, 1.5);
    double x = 0.0;
    for (int row = 1; row <= row_count; ++row) {
      x = x + log_step;
      spectrum_values r = spectrum_row(x, 0.3, 1.5, t.t_fast, t.t_slow);
      v.insert(v.end(), {r.lambda, r.reflected, r.e_fast, r.e_slow});
    }
    return v;
  }();
  return values;
}

// A free-form WRITE on a unit over /dev/null, kept open: fields go into its
// record, which is rewound now and then instead of ended.
struct record_sink {
  st_parameter_dt dt{};
  io_unit* u;
  record_sink() {
    static bool started = false;
    if (!started) {
      init();
      started = true;
      st_parameter_open op{};
      op.common.flags = IOPARM_OPEN_HAS_FILE | IOPARM_OPEN_HAS_STATUS;
      op.common.unit = 10;
      op.common.filename = "bench";
      op.file = "/dev/null";
      op.file_len = 9;
      op.status = "old";
      op.status_len = 3;
      st_open(&op);
    }
    dt.common.flags = IOPARM_DT_LIST_FORMAT;
    dt.common.unit = 10;
    dt.common.filename = "bench";
    st_write(&dt);
    u = dt.u.current_unit;
  }
  ~record_sink() {
    fbuf_seek(u->fbuf, 0, 0);
    st_write_done(&dt);
  }
  void rewind() {
    fbuf_seek(u->fbuf, 0, 0);
    u->bytes_left = u->recl;
  }
};

void BM_write_e_E20_10(benchmark::State& state) {
  const auto& values = table_values();
  record_sink sink;
  fnode f{};
  f.format = FMT_E;
  f.repeat = 1;
  f.u.real = {20, 10, -1};
  plan_field(&f);  // as a format's descriptors are, the first time it is used
  for (auto _ : state) {
    for (double v : values) write_e(&sink.dt, &f, reinterpret_cast<const char*>(&v), 8);
    sink.rewind();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_write_real_freeform(benchmark::State& state) {
  const auto& values = table_values();
  record_sink sink;
  for (auto _ : state) {
    for (double v : values) write_real(&sink.dt, reinterpret_cast<const char*>(&v), 8);
    sink.rewind();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_to_chars(benchmark::State& state) {
  const auto& values = table_values();
  const int precision = static_cast<int>(state.range(0));
  char buf[64];
  for (auto _ : state) {
    for (double v : values) {
      auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
      benchmark::DoNotOptimize(r.ptr);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_snprintf_9E(benchmark::State& state) {
  const auto& values = table_values();
  char buf[64];
  for (auto _ : state) {
    for (double v : values) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.9E", v));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

}  // namespace

BENCHMARK(BM_write_e_E20_10);
BENCHMARK(BM_write_real_freeform);
BENCHMARK(BM_to_chars)->Arg(9)->Arg(22);
BENCHMARK(BM_snprintf_9E);
BENCHMARK_MAIN();
