#include "temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

temp_dir::temp_dir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
  path = tmpl;
}

temp_dir::~temp_dir() {
  std::error_code ec;  // a test's leftovers are not worth a failure of their own
  if (!keep) std::filesystem::remove_all(path, ec);
}

std::string temp_dir::contents(const std::string& name) const {
  std::ifstream in(path / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
