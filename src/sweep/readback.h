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

// The files a read-back holds open at once: it reads one, closes it, then
// reads the next.
inline constexpr std::size_t readback_descriptors = 1;

// Runs read back on threads of their own as they end, so that reading one
// never holds up the start of the next: `work` is called with each index
// added, on one of `threads` threads, and must touch that run's state alone.
// Threads the system will not start (a limit of processes) are done
// without: with none, `work` is called in add, on the caller's thread.
class readback_pool {
 public:
  readback_pool(std::size_t threads, std::function<void(std::size_t)> work);
  readback_pool(const readback_pool&) = delete;
  readback_pool& operator=(const readback_pool&) = delete;
  ~readback_pool();

  void add(std::size_t index);
  // Returns once every run added has been read.
  void wait();
  // The threads ended once what was added is read, to give the runs their
  // room; what is added later is read in add. False when it had none.
  bool shed();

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
