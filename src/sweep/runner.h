// Running the program once per run, each in its own folder, a few at once:
// spawned directly (no shell), the run's input on its standard input as a
// student types it, its console saved beside its data file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "plan.h"

enum class run_state { pending, done, failed, interrupted };

struct run_outcome {
  run_state state = run_state::pending;
  int status = 0;      // the exit status; 128 + N for a run killed by signal N
  std::string report;  // what the run wrote on standard error, or why it could not start
};

// The input a run is given: "0.3 1.5" and a line end.
std::string run_input(const sweep_run& run);

// run_all: `program` for each run in its folder out/NAME, made here (it must
// not exist), at most `jobs` at once. Each run's standard output goes to
// NAME/consola.txt, its standard error there too once it ends. `progress`
// is called as each run ends, with the number ended. An interrupt (SIGINT,
// SIGTERM) stops the runs started, waits for them and returns false; the
// outcomes then tell which ended.
bool run_all(const std::string& program, const std::string& out, const std::vector<sweep_run>& runs,
             unsigned jobs, std::vector<run_outcome>& outcomes,
             const std::function<void(std::size_t)>& progress);

// The program beside this one (quelmarin beside quelmarin-sweep), as an
// absolute name; empty when it cannot be told.
std::string program_beside(const std::string& name);
