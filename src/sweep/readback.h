// A run's files read back as soon as it ends: its data file as the
// companion reads it, checked against the temperatures its own console
// shows, so that a row of the sweep's table is never another run's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "plan.h"
#include "table.h"

struct run_result {
  spectrum_table table;  // its rows let go unless the picture needs them
  spectrum_summary summary;
  run_figures figures;
  bool read = false;
};

// read_back: FOLDER/quelmarin.dat and FOLDER/consola.txt of `run`. False
// with the reason in `why`: the data file missing, unreadable, bad or cut
// short, not the file its run wrote (its temperatures are not the
// console's), or the run of another pair than the run's (see its_pair).
bool read_back(const std::string& folder, const sweep_run& run, bool keep_rows, run_result& r,
               std::string& why);

// Is the table the run of this albedo and distance, as far as the file's
// digits tell? Its temperatures those the model gives the pair, to a few
// units of their last place (they are written as the doubles they are),
// and the pair recovered from it, as the companion recovers it, the pair
// to within what the reflected flux's ten digits allow; where the file
// cannot tell the pair (every reflected value at the floor, a temperature
// that is not finite), its temperatures alone, and the pair's reflected
// light at the floor too where the file's is. False with what the file
// holds instead in `why`.
bool its_pair(const spectrum_table& t, const spectrum_summary& s, const sweep_run& run,
              std::string& why);

// Runs read back on threads of their own as they end, so that reading one
// never holds up the start of the next: `work` is called with each index
// added, on one of `threads` threads, and must touch that run's state alone.
class readback_pool {
 public:
  readback_pool(std::size_t threads, std::function<void(std::size_t)> work);
  readback_pool(const readback_pool&) = delete;
  readback_pool& operator=(const readback_pool&) = delete;
  ~readback_pool();

  void add(std::size_t index);
  // Returns once every run added has been read.
  void wait();

 private:
  void serve();

  std::function<void(std::size_t)> work_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::size_t> queue_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
