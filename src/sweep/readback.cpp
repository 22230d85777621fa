// A run's data file, read and checked against its console.
#include "readback.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "files.h"
#include "folder.h"
#include "labels.h"

namespace {

// The console's temperatures are on the line after their heading, near
// its start: the first 64 KiB hold them whatever a run wrote after.
constexpr std::size_t console_read = std::size_t{64} * 1024;

bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The reflected flux is written to ten significant digits: a mantissa from
// 0.1 up, rounded there, is off by at most 5e-10 of itself, and so is v,
// recovered from its peak (where the wavelength's rounding does not reach
// it). A = v / (u + v) is then off by at most A (1 - A) 5e-10, and
// d = 1 / sqrt(u + v) by A 2.5e-10 of itself (u, from a temperature of
// seventeen digits, is as good as a double). Twice the bound is allowed,
// and a few units of a double's last place for the arithmetic: a run's
// own pair always passes, and a pair that differs from it in its first
// nine digits never does.
constexpr double flux_digits = 1e-9;
constexpr double last_places = 8 * std::numeric_limits<double>::epsilon();
// A reflected value the pair gives this close above the floor may be the
// floor in the file: its wavelength is written to ten digits, and the far
// ultraviolet's value changes 250 times as fast.
constexpr double near_floor = 1e-6;

bool close_to(double v, double expected, double relative) {
  // An infinite temperature (a distance whose square's reciprocal
  // overflows) is near nothing but itself.
  if (std::isinf(v) || std::isinf(expected)) return v == expected;
  return same_value(v, expected) || std::fabs(v - expected) <= relative * std::fabs(expected);
}

// A run's folder and its two files as a run leaves them: a folder, and
// regular files or none, never a link to elsewhere, nor a FIFO or device
// that would hold the read-back up. Empty, or what is there instead.
std::string not_a_runs(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::symlink_status(path_of(folder), ec).type() != fs::file_type::directory)
    return folder + ": not a folder";
  for (const char* name : {"quelmarin.dat", "consola.txt"}) {
    fs::file_type type = fs::symlink_status(path_of(folder + "/" + name), ec).type();
    if (type != fs::file_type::regular && type != fs::file_type::not_found)
      return folder + "/" + name + ": not a file a run writes";
  }
  return {};
}

// The two numbers on the line after the heading, whatever their layout.
bool console_temperatures(std::string_view text, double& fast, double& slow) {
  std::size_t at = text.find(temperature_heading);
  if (at == std::string_view::npos) return false;
  std::size_t start = text.find('\n', at);
  if (start == std::string_view::npos) return false;
  std::size_t end = text.find('\n', ++start);
  std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
  std::vector<std::string_view> fields;
  for (std::size_t p = 0; p < line.size();) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
    std::size_t q = p;
    while (q < line.size() && line[q] != ' ' && line[q] != '\t' && line[q] != '\r') ++q;
    if (q > p) fields.push_back(line.substr(p, q - p));
    p = q;
  }
  return fields.size() == 2 && parse_field(fields[0], fast) && parse_field(fields[1], slow);
}

}  // namespace

bool its_pair(const spectrum_table& t, const spectrum_summary& s, const sweep_run& run,
              std::string& why) {
  const double a = value_of(run.albedo), d = value_of(run.distance);
  const std::string pair = run.albedo + " " + run.distance;
  why.clear();
  model_temperatures m = temperatures_of(a, d);
  const bool temperatures =
      close_to(t.t_fast, m.t_fast, last_places) && close_to(t.t_slow, m.t_slow, last_places);
  const curve_summary& c = s.curves[curve_reflected];
  if (s.rows > 0 && c.at_floor == s.rows) {
    if (!temperatures)
      why = "its temperatures are not those of " + pair;
    else if (drawable(reflected_peak_of(t, a, d) / (1 + near_floor)))
      why = "its reflected light is all at the floor, and that of " + pair + " is not";
    return why.empty();
  }
  // A curve with values left out may peak where they are: there the
  // temperatures are all the file tells.
  if (s.run.kind != run_kind::found || c.nan > 0 || c.infinite > 0 || c.asterisks > 0) {
    if (!temperatures) why = "its temperatures are not those of " + pair;
    return temperatures;
  }
  if (!temperatures ||
      std::fabs(s.run.albedo - a) > flux_digits * (a * (1 - a)) + last_places * a ||
      std::fabs(s.run.distance - d) > (flux_digits + last_places) * d) {
    why = "it reads back as " + shortest_text(s.run.albedo, 9) + " " +
          shortest_text(s.run.distance, 9) + ", not " + pair;
    return false;
  }
  return true;
}

bool read_back(const std::string& folder, const sweep_run& run, bool keep_rows, run_result& r,
               std::string& why) {
  const std::string data = folder + "/quelmarin.dat";
  if (why = not_a_runs(folder); !why.empty()) return false;
  table_error err;
  file_identity id;
  if (!read_table_file(data, r.table, err, id)) {
    if (err.line == 0 && !std::strcmp(err.what.c_str(), std::strerror(ENOENT)))
      why = "it wrote no quelmarin.dat";
    else
      why =
          data + (err.line > 0 ? ":" + std::to_string(err.line) : std::string()) + ": " + err.what;
    return false;
  }
  if (r.table.end != table_end::whole) {
    why = data + ":" + std::to_string(r.table.end_line) + ": the table is cut short";
    return false;
  }
  std::string console, reason;
  double fast = 0, slow = 0;
  if (!read_file(folder + "/consola.txt", console_read, console, reason) ||
      !console_temperatures(console, fast, slow) || !same_value(fast, r.table.t_fast) ||
      !same_value(slow, r.table.t_slow)) {
    why = data + " is not the file its run wrote";
    return false;
  }
  r.summary = summarize(r.table);
  std::string instead;
  if (!its_pair(r.table, r.summary, run, instead)) {
    why = data + " is the run of another pair: " + instead;
    return false;
  }
  r.figures = figures_of(r.table, r.summary);
  if (!keep_rows) std::vector<table_row>().swap(r.table.rows);
  r.read = true;
  return true;
}

readback_pool::readback_pool(std::size_t threads, std::function<void(std::size_t)> work)
    : work_(std::move(work)) {
  try {
    threads_.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { serve(); });
  } catch (const std::system_error&) {
    // EAGAIN: the threads started are enough; the others are never missed.
  }
}

readback_pool::~readback_pool() { shed(); }

bool readback_pool::shed() {
  if (threads_.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  return true;
}

void readback_pool::add(std::size_t index) {
  if (threads_.empty()) {
    work_(index);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(index);
  }
  wake_.notify_one();
}

void readback_pool::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void readback_pool::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::size_t index = queue_.front();
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    work_(index);
    lock.lock();
    --busy_;
    if (queue_.empty() && busy_ == 0) idle_.notify_all();
  }
}
