// The sweep's folder, OUT: made ready for a new sweep, for one that
// replaces an earlier (--force) or one that completes it (--resume). A
// sweep removes only what a sweep made: its tables, its marker and its
// runs' folders holding a run's files alone; anything else there is
// refused, named, before anything is removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plan.h"
#include "runner.h"

// A name of the sweep's (UTF-8) as a path, and a path as such a name, its
// parts joined by '/' on every system: std::filesystem reads a narrow name
// in the ANSI code page on Windows, where "júpiter" would not be itself.
std::filesystem::path path_of(std::string_view name);
std::string name_of(const std::filesystem::path& path);

// The sweep's tables in OUT, beside its marker.
inline constexpr const char* table_names[] = {"runs.csv", "runs.md", "sweep.svg"};

// What a run came to, as the tables and the marker say it.
inline constexpr const char* state_done = "hecha";
inline constexpr const char* state_failed = "fallida";
inline constexpr const char* state_not_run = "no corrida";

// The marker's text: the sweep's runs in order, each with its state.
std::string marker_text(const std::vector<sweep_run>& runs, const std::vector<std::string>& states);

enum class folder_mode { fresh, force, resume };

// How OUT was made ready; `status` -1 to go on, else the exit status, the
// reason already said through `complain`.
struct prepared_folder {
  int status = -1;
  // For --resume: the runs whose folders are there to be checked (kept
  // when their data files pass), and those recorded as failed.
  std::vector<std::size_t> to_check, failed;
};

prepared_folder prepare_folder(const std::string& out, folder_mode mode,
                               const std::vector<sweep_run>& runs, sweep_folder& folder,
                               const std::function<void(const std::string&)>& complain);

// A run's folder in OUT that holds a run's files alone, and none that is
// not (a link, a folder, a file of the user's): false naming it in err.
bool check_run_folder(const sweep_folder& out, const std::string& name, std::string& err);
// Such a folder removed, with what it holds; false with err set.
bool remove_run_folder(const sweep_folder& out, const std::string& name, std::string& err);
