// File names taken apart by either system's rules: the image goes into the
// folder part of the data file's name, so a wrong cut puts it elsewhere,
// under the data file's name, so a wrong cut gives it another's.
#include <gtest/gtest.h>

#include <string>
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

TEST(PlotPaths, DefaultImageIsNamedAfterTheDataFileBesideIt) {
  struct {
    std::string_view data;
    std::string posix, windows;
  } cases[] = {
      {"quelmarin.dat", "quelmarin.svg", "quelmarin.svg"},
      {"venus.dat", "venus.svg", "venus.svg"},
      {"-", "quelmarin.svg", "quelmarin.svg"},
      // The last extension, whatever it is, or none.
      {"venus.txt", "venus.svg", "venus.svg"},
      {"venus", "venus.svg", "venus.svg"},
      {"venus.2024.dat", "venus.2024.svg", "venus.2024.svg"},
      {"venus.", "venus.svg", "venus.svg"},
      {"venus.svg", "venus.svg", "venus.svg"},
      // A leading dot begins a name.
      {".venus", ".venus.svg", ".venus.svg"},
      {"runs/.venus", "runs/.venus.svg", "runs/.venus.svg"},
      // Dots in the folder's name are no extension.
      {"runs.v2/marte", "runs.v2/marte.svg", "runs.v2/marte.svg"},
      {"/tmp/runs/marte.dat", "/tmp/runs/marte.svg", "/tmp/runs/marte.svg"},
      {"runs.v2\\marte", "runs.svg", "runs.v2\\marte.svg"},
      {"C:\\datos\\marte.dat", "C:\\datos\\marte.svg", "C:\\datos\\marte.svg"},
      {"C:\\datos.v2\\marte", "C:\\datos.svg", "C:\\datos.v2\\marte.svg"},
      {"C:marte.dat", "C:marte.svg", "C:marte.svg"},
      {"C:.marte", "C:.svg", "C:.marte.svg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_image(c.data, path_rules::posix), c.posix) << c.data;
    EXPECT_EQ(default_image(c.data, path_rules::windows), c.windows) << c.data;
  }
}

// Several runs: the image beside the first file, and one CSV a run named
// after the one asked for and the data file, in the CSV's folder.
TEST(PlotPaths, SeveralRunsNameTheirImageAndTheirTables) {
  struct {
    std::string_view first;
    std::string posix, windows;
  } images[] = {
      {"venus.dat", "comparacion.svg", "comparacion.svg"},
      {"runs/venus.dat", "runs/comparacion.svg", "runs/comparacion.svg"},
      {"-", "comparacion.svg", "comparacion.svg"},
      {"C:\\datos\\venus.dat", "comparacion.svg", "C:\\datos\\comparacion.svg"},
      {"C:venus.dat", "comparacion.svg", "C:comparacion.svg"},
  };
  for (const auto& c : images) {
    EXPECT_EQ(default_comparison_image(c.first, path_rules::posix), c.posix) << c.first;
    EXPECT_EQ(default_comparison_image(c.first, path_rules::windows), c.windows) << c.first;
  }
  struct {
    std::string_view out, data;
    std::string posix, windows;
  } tables[] = {
      {"t.csv", "venus.dat", "t-venus.csv", "t-venus.csv"},
      {"t.csv", "comparacion", "t-comparacion.csv", "t-comparacion.csv"},
      // The data file's folder and last extension are left out; the CSV's
      // folder and extension kept.
      {"t.csv", "runs/marte.v2.dat", "t-marte.v2.csv", "t-marte.v2.csv"},
      {"informe/t.csv", "/tmp/runs/marte", "informe/t-marte.csv", "informe/t-marte.csv"},
      {"tablas", "venus.dat", "tablas-venus", "tablas-venus"},
      {".t.csv", ".io", ".t-.io.csv", ".t-.io.csv"},
      {"t.csv", "-", "t-entrada.csv", "t-entrada.csv"},
      {"C:\\informe\\t.csv", "D:\\runs\\venus.dat", "C:\\informe\\t-D:\\runs\\venus.csv",
       "C:\\informe\\t-venus.csv"},
  };
  for (const auto& c : tables) {
    EXPECT_EQ(csv_for(c.out, c.data, path_rules::posix), c.posix) << c.out << " " << c.data;
    EXPECT_EQ(csv_for(c.out, c.data, path_rules::windows), c.windows) << c.out << " " << c.data;
  }
}

}  // namespace
