#include "temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#ifdef _WIN32
#include <process.h>
#endif

temp_dir::temp_dir(const std::string& prefix) {
#ifdef _WIN32
  // No mkdtemp: the process and a count name it, and a name whose directory
  // is already there (another process's, or one kept) is passed over.
  static unsigned serial = 0;
  const std::string stem = prefix + "." + std::to_string(_getpid()) + ".";
  for (int tries = 0;; ++tries) {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / (stem + std::to_string(++serial));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path = p;
      return;
    }
    if (!ec && tries == 1000) ec = std::make_error_code(std::errc::file_exists);
    if (ec) throw std::system_error(ec, "create_directory " + p.string());
  }
#else
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
  path = tmpl;
#endif
}

temp_dir::~temp_dir() {
  std::error_code ec;  // a test's leftovers are not worth a failure of their own
  if (!keep) std::filesystem::remove_all(path, ec);
}

std::string temp_dir::contents(const std::string& name) const {
  std::ifstream in(path / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
