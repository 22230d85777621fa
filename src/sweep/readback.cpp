// A run's data file, read and checked against its console.
#include "readback.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "files.h"

namespace {

// The console's temperatures are on the line after their heading, near
// its start: the first 64 KiB hold them whatever a run wrote after.
constexpr std::size_t console_read = std::size_t{64} * 1024;

bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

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

bool read_back(const std::string& folder, bool keep_rows, run_result& r, std::string& why) {
  const std::string data = folder + "/quelmarin.dat";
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
