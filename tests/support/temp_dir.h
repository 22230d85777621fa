// A fresh directory of one test's own, in the system's temporary directory
// (TMPDIR or /tmp on POSIX), removed with all it holds when the object goes.
#pragma once

#include <filesystem>
#include <string>

struct temp_dir {
  std::filesystem::path path;
  bool keep = false;  // leave it behind for a look

  // Throws std::system_error when no directory can be made.
  explicit temp_dir(const std::string& prefix);
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  std::string str() const { return path.string(); }
  // The path of `name` inside it.
  std::string file(const std::string& name) const { return (path / name).string(); }
  // What the file `name` inside it holds ("" when there is none).
  std::string contents(const std::string& name) const;
};
