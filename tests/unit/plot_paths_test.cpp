// File names taken apart by either system's rules: the image goes into the
// folder part of the data file's name, so a wrong cut puts it elsewhere.
#include <gtest/gtest.h>

#include <string_view>

#include "paths.h"

namespace {

TEST(PlotPaths, FolderPartByEachSystemsRules) {
  struct {
    std::string_view path, posix, windows;
  } cases[] = {
      {"quelmarin.dat", "", ""},
      {"", "", ""},
      {"runs/a.dat", "runs/", "runs/"},
      {"/tmp/runs/a.dat", "/tmp/runs/", "/tmp/runs/"},
      {"runs/", "runs/", "runs/"},
      // A backslash is a name's character on POSIX, a separator on Windows.
      {"runs\\a.dat", "", "runs\\"},
      {"a/b\\c.dat", "a/", "a/b\\"},
      {"a\\b/c.dat", "a\\b/", "a\\b/"},
      {"C:\\runs\\quelmarin.dat", "", "C:\\runs\\"},
      {"c:/runs/a.dat", "c:/runs/", "c:/runs/"},
      {"\\\\server\\share\\a.dat", "", "\\\\server\\share\\"},
      // The drive alone: its current folder.
      {"C:quelmarin.dat", "", "C:"},
      {"z:", "", "z:"},
      {"C:runs\\a.dat", "", "C:runs\\"},
      // Only a letter makes a drive.
      {"1:a.dat", "", ""},
      {"ab:c.dat", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder_part(c.path, path_rules::posix), c.posix) << c.path;
    EXPECT_EQ(folder_part(c.path, path_rules::windows), c.windows) << c.path;
  }
}

}  // namespace
