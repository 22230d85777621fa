// The plot companion's files: the data file read from disk as from memory,
// and an image that never takes the data file's place under another name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files.h"
#include "plot_tables.h"
#include "temp_dir.h"

namespace {

class PlotFiles : public ::testing::Test {
 protected:
  temp_dir dir{"quelmarin-plot"};

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
  }
};

TEST_F(PlotFiles, ReadsAFileLongerThanOneReadAsTheSameText) {
  // 2500 rows of 82 characters: records are split between reads of 64 KiB.
  std::string text = data_heading + data_temps + data_columns;
  std::vector<double> lambdas;  // as the C library reads the field
  for (int i = 1; i <= 2500; ++i) {
    char row[100];
    std::snprintf(row, sizeof row, "%20.10E%20.10E%20.10E%20.10E\r\n", i * 1e-8, 1.0, 2.0, 3.0);
    text += row;
    lambdas.push_back(std::strtod(row, nullptr));
  }
  write("quelmarin.dat", text);
  spectrum_table t;
  table_error err;
  file_identity id;
  ASSERT_TRUE(read_table_file(dir.file("quelmarin.dat"), t, err, id))
      << err.line << ": " << err.what;
  EXPECT_TRUE(id.known);
  ASSERT_EQ(t.rows.size(), 2500u);
  for (std::size_t i = 0; i < lambdas.size(); ++i) ASSERT_EQ(t.rows[i].lambda, lambdas[i]) << i;
  EXPECT_EQ(t.rows.back().e_slow, 3.0);

  err = {};
  EXPECT_FALSE(read_table_file(dir.file("absent.dat"), t, err, id));
  EXPECT_EQ(err.line, 0);
  EXPECT_EQ(err.what, std::strerror(ENOENT));
  EXPECT_FALSE(read_table_file(dir.str(), t, err, id));
  EXPECT_EQ(err.what, std::strerror(EISDIR));
}

TEST_F(PlotFiles, ImageNeverReplacesTheDataFileUnderAnyName) {
  const std::string text = data_heading + data_temps + data_columns + data_row1;
  write("quelmarin.dat", text);
  spectrum_table t;
  table_error err;
  file_identity id;
  ASSERT_TRUE(read_table_file(dir.file("quelmarin.dat"), t, err, id));
  std::filesystem::create_hard_link(dir.file("quelmarin.dat"), dir.file("hard.svg"));
  std::vector<const char*> names{"quelmarin.dat", "hard.svg"};
#ifndef _WIN32  // a symbolic link takes a privilege on Windows
  std::filesystem::create_symlink("quelmarin.dat", dir.file("soft.svg"));
  names.push_back("soft.svg");
#endif
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_FALSE(write_image(dir.file(name), "<svg/>", id, why));
    EXPECT_EQ(why, "is the data file being read; choose another image name with -o");
  }
  EXPECT_EQ(dir.contents("quelmarin.dat"), text);

  std::string why;
  EXPECT_TRUE(write_image(dir.file("image.svg"), "<svg/>", id, why)) << why;
  EXPECT_EQ(dir.contents("image.svg"), "<svg/>");
}

}  // namespace
