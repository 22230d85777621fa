// The plot companion's files: the data file read from disk as from memory,
// and only once a run that holds it locked lets it go; an image that never
// takes the data file's place under another name, and whose failed write
// leaves no file behind.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ctime>
#endif
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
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
  // The names in the folder, hidden ones too.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      out.insert(e.path().filename().string());
    return out;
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

// Another holder of a lock on a whole file, as a run of quelmarin holds its
// data file: on POSIX a child process (a process's own locks never stand in
// its way), on Windows a handle of its own (its locks are per handle), let
// go from a thread of its own. Under a write lock it writes `first` over the
// file; once let go (or after half a minute), it waits a little, writes
// `rest` and unlocks, so that a reader that did not wait finds the file cut
// short.
class lock_holder {
 public:
  lock_holder(const std::string& path, bool exclusive, const std::string& first,
              const std::string& rest);
  ~lock_holder();
  lock_holder(const lock_holder&) = delete;
  lock_holder& operator=(const lock_holder&) = delete;
  void let_go();  // also from inside the read, where it waits
  bool held() const { return ok_; }

 private:
  bool ok_ = false, let_go_ = false;
#ifdef _WIN32
  HANDLE file_ = INVALID_HANDLE_VALUE, go_ = nullptr, writer_ = nullptr;
  std::string rest_;
  static DWORD WINAPI finish(void* self);
#else
  pid_t child_ = -1;
  int go_ = -1;
#endif
};

#ifdef _WIN32
lock_holder::lock_holder(const std::string& path, bool exclusive, const std::string& first,
                         const std::string& rest)
    : rest_(rest) {
  file_ = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  go_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (file_ == INVALID_HANDLE_VALUE || !go_) return;
  OVERLAPPED whole{};
  DWORD n;
  ok_ =
      ::LockFileEx(file_, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD, &whole) &&
      (!exclusive ||
       (::SetEndOfFile(file_) &&
        ::WriteFile(file_, first.data(), static_cast<DWORD>(first.size()), &n, nullptr)));
  writer_ = ::CreateThread(nullptr, 0, finish, this, 0, nullptr);
  ok_ = ok_ && writer_;
}

DWORD WINAPI lock_holder::finish(void* self) {
  auto* h = static_cast<lock_holder*>(self);
  ::WaitForSingleObject(h->go_, 30000);
  ::Sleep(100);
  DWORD n;
  if (!h->rest_.empty())
    ::WriteFile(h->file_, h->rest_.data(), static_cast<DWORD>(h->rest_.size()), &n, nullptr);
  OVERLAPPED whole{};
  ::UnlockFileEx(h->file_, 0, MAXDWORD, MAXDWORD, &whole);
  return 0;
}

void lock_holder::let_go() {
  if (!std::exchange(let_go_, true) && go_) ::SetEvent(go_);
}

lock_holder::~lock_holder() {
  let_go();
  if (writer_) {
    ::WaitForSingleObject(writer_, INFINITE);
    ::CloseHandle(writer_);
  }
  if (go_) ::CloseHandle(go_);
  if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
}
#else
lock_holder::lock_holder(const std::string& path, bool exclusive, const std::string& first,
                         const std::string& rest) {
  int ready[2], go[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(go) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  child_ = ::fork();
  if (child_ == 0) {  // the system's calls alone from here on
    ::close(ready[0]);
    ::close(go[1]);
    int fd = ::open(path.c_str(), exclusive ? O_RDWR : O_RDONLY);
    struct flock whole {};
    whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    bool ok = fd >= 0 && ::fcntl(fd, F_SETLKW, &whole) == 0 &&
              (!exclusive || (::ftruncate(fd, 0) == 0 && ::write(fd, first.data(), first.size()) ==
                                                             static_cast<ssize_t>(first.size())));
    char c = ok ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    struct pollfd told = {go[0], POLLIN, 0};
    ::poll(&told, 1, 30000);
    struct timespec little = {0, 100000000};
    ::nanosleep(&little, nullptr);
    if (!rest.empty() && ::write(fd, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size()))
      ::_exit(1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  go_ = go[1];
  char c = 'n';
  ok_ = child_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
  ::close(ready[0]);
}

void lock_holder::let_go() {
  if (std::exchange(let_go_, true)) return;
  if (::write(go_, "g", 1) != 1) ADD_FAILURE() << "the lock holder was not told";
}

lock_holder::~lock_holder() {
  let_go();
  ::close(go_);
  int status;
  if (child_ > 0) ::waitpid(child_, &status, 0);
}
#endif

TEST_F(PlotFiles, ReadWaitsForAWriteLockNotForASharedOne) {
  std::string text = data_heading + data_temps + data_columns;
  for (int i = 1; i <= 200; ++i) {
    char row[100];
    std::snprintf(row, sizeof row, "%20.10E%20.10E%20.10E%20.10E\r\n", i * 1e-8, 1.0, 2.0, 3.0);
    text += row;
  }
  // Cut inside a record: what a reader that did not wait would read is a bad file.
  const std::size_t cut = text.size() / 2 + 7;
  struct {
    bool exclusive;
    int waits;
  } cases[] = {{true, 1}, {false, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.exclusive ? "write lock" : "shared lock");
    write("quelmarin.dat", c.exclusive ? "stale" : text);
    lock_holder holder(dir.file("quelmarin.dat"), c.exclusive,
                       c.exclusive ? text.substr(0, cut) : "", c.exclusive ? text.substr(cut) : "");
    ASSERT_TRUE(holder.held());
    int waits = 0;
    spectrum_table t;
    table_error err;
    file_identity id;
    EXPECT_TRUE(read_table_file(dir.file("quelmarin.dat"), t, err, id,
                                [&] {
                                  ++waits;
                                  holder.let_go();
                                }))
        << err.line << ": " << err.what;
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(t.rows.size(), 200u);
  }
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
    EXPECT_FALSE(write_image(dir.file(name), "<svg/>", {id}, why));
    EXPECT_EQ(why, "is the data file being read");
  }
  EXPECT_EQ(dir.contents("quelmarin.dat"), text);

  std::string why;
  EXPECT_TRUE(write_image(dir.file("image.svg"), "<svg/>", {id}, why)) << why;
  EXPECT_EQ(dir.contents("image.svg"), "<svg/>");

  // Of several data files, none: the second one's other name is refused
  // too, and told before anything is written.
  write("other.dat", text);
  file_identity other;
  ASSERT_TRUE(read_table_file(dir.file("other.dat"), t, err, other));
  std::filesystem::create_hard_link(dir.file("other.dat"), dir.file("other.svg"));
  EXPECT_FALSE(write_image(dir.file("other.svg"), "<svg/>", {id, other}, why));
  EXPECT_EQ(why, "is the data file being read");
  EXPECT_EQ(dir.contents("other.dat"), text);
  EXPECT_TRUE(names_input(dir.file("other.svg"), {id, other}));
  EXPECT_TRUE(names_input(dir.file("hard.svg"), {id, other}));
  EXPECT_FALSE(names_input(dir.file("other.svg"), {id}));
  EXPECT_FALSE(names_input(dir.file("image.svg"), {id, other}));
  EXPECT_FALSE(names_input(dir.file("missing.svg"), {id, other}));
}

// Any file read, not a data file alone (a catalogue, a file of runs), is
// known by its identity, and found under another name as the one it is.
TEST_F(PlotFiles, EveryFileReadIsFoundUnderAnyName) {
  write("quelmarin.dat", data_heading + data_temps + data_columns + data_row1);
  write("c.csv", "key;name\n");
  spectrum_table t;
  table_error err;
  file_identity data;
  ASSERT_TRUE(read_table_file(dir.file("quelmarin.dat"), t, err, data));
  std::string text, why;
  file_identity catalogue;
  ASSERT_TRUE(read_file(dir.file("c.csv"), 100, text, why, nullptr, &catalogue)) << why;
  ASSERT_TRUE(catalogue.known);
  std::filesystem::create_hard_link(dir.file("c.csv"), dir.file("hard.csv"));
  files_read read;
  read.add(data, "the data file", "quelmarin.dat");
  read.add(file_identity{}, "the terminal", "(standard input)");  // no identity: left out
  read.add(catalogue, "the catalogue", "c.csv");
  ASSERT_EQ(read.ids.size(), 2u);
  EXPECT_EQ(input_named(dir.file("quelmarin.dat"), read.ids), 0);
  EXPECT_EQ(input_named(dir.file("hard.csv"), read.ids), 1);
  EXPECT_EQ(input_named(dir.file("missing.csv"), read.ids), -1);
  EXPECT_EQ(input_named("-", read.ids), -1);
  EXPECT_FALSE(write_image(dir.file("hard.csv"), "<svg/>", read.ids, why));
  EXPECT_EQ(dir.contents("c.csv"), "key;name\n");
  EXPECT_EQ(on_input_text("hard.csv", read, 1), "hard.csv: is the catalogue being read (c.csv)");
  EXPECT_EQ(on_input_text("c.csv", read, 1), "c.csv: is the catalogue being read");
}

#ifndef _WIN32
// A write that fails, here beyond a file-size limit, leaves the folder as
// it was: no new image, the old one whole also behind a link, and no
// temporary file under any name.
TEST_F(PlotFiles, AFailedWriteLeavesTheFolderAsItWas) {
  write("old.svg", "old");
  std::filesystem::create_symlink("old.svg", dir.file("link.svg"));
  std::filesystem::create_symlink("made.svg", dir.file("dangling.svg"));
  const std::set<std::string> before = names();
  struct sigaction ignore {
  }, was{};
  ignore.sa_handler = SIG_IGN;  // EFBIG for the write, not the signal that ends the process
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &was), 0);
  struct rlimit limit, low;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  low = limit;
  low.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  std::vector<std::pair<const char*, std::string>> failures;
  for (const char* name : {"new.svg", "old.svg", "link.svg", "dangling.svg"}) {
    std::string why;
    if (write_image(dir.file(name), std::string(100000, 'x'), {}, why)) why = "written";
    failures.emplace_back(name, why);
  }
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::sigaction(SIGXFSZ, &was, nullptr);
  for (const auto& [name, why] : failures) EXPECT_EQ(why, std::strerror(EFBIG)) << name;
  EXPECT_EQ(names(), before);
  EXPECT_EQ(dir.contents("old.svg"), "old");
}
#endif

}  // namespace
