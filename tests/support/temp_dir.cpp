#include "temp_dir.h"

#include <cerrno>
#include <cstdlib>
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
