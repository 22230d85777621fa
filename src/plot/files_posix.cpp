// The companion's file handling, over POSIX descriptors.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "paths.h"

// The page's file system in memory (WebAssembly) takes O_TMPFILE but cannot
// give the file a name: there the image goes through a named temporary file.
#ifdef __EMSCRIPTEN__
#undef O_TMPFILE
#endif

namespace {

int open_retry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::string reason(int e) { return std::strerror(e); }

file_identity identity_of(const struct stat& st) {
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Closes a descriptor written to; a failing close (but an interrupted one)
// fails a write that had gone well, and its errno goes to `e`.
bool close_written(int fd, bool ok, int& e) {
  if (::close(fd) != 0 && ok && errno != EINTR) {
    e = errno;
    return false;
  }
  return ok;
}

bool write_in_place(const std::string& path, std::string_view content, bool create,
                    std::string& err) {
  int fd = open_retry(path.c_str(), O_WRONLY | O_TRUNC | (create ? O_CREAT : 0), 0666);
  if (fd < 0) {
    err = reason(errno);
    return false;
  }
  bool ok = write_all(fd, content);
  int e = errno;
  ok = close_written(fd, ok, e);
  if (!ok) err = reason(e);
  return ok;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress: treat as a full device rather than loop
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

bool lock_shared(int fd, bool wait) {
  struct flock whole {};  // l_start 0, l_len 0: the whole file, however long it grows
  whole.l_type = F_RDLCK;
  whole.l_whence = SEEK_SET;
  int r;
  do r = ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &whole);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

// The data file's shared lock, released when the descriptor closes. Only a
// run's write lock (EAGAIN, or EACCES on some systems) is waited for. A
// file system without locks (ENOLCK, EOPNOTSUPP) is read unlocked, as is a
// file whose lock fails otherwise: the companion only reads, and at worst
// draws a file a run is still writing.
void lock_for_reading(int fd, const std::function<void()>& waiting) {
  if (lock_shared(fd, false) || (errno != EAGAIN && errno != EACCES)) return;
  if (waiting) waiting();
  lock_shared(fd, true);
}

}  // namespace

bool read_table_file(const std::string& path, spectrum_table& t, table_error& err,
                     file_identity& id, const std::function<void()>& waiting) {
  bool standard = path == "-";
  int fd = standard ? 0 : open_retry(path.c_str(), O_RDONLY);
  if (fd < 0) {
    err = {0, reason(errno)};
    return false;
  }
  auto give_up = [&](int e) {
    if (!standard) ::close(fd);
    err = {0, reason(e)};
    return false;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return give_up(errno);
  if (S_ISDIR(st.st_mode)) return give_up(EISDIR);
  id = identity_of(st);
  // A pipe or a device is read as it comes; only a file is written locked.
  if (!standard && S_ISREG(st.st_mode)) lock_for_reading(fd, waiting);

  table_reader r;
  // A data file is 81 KiB: two reads and the one that finds its end.
  constexpr std::size_t piece = 65536;
  std::unique_ptr<char[]> buf(new char[piece]);
  for (;;) {
    ssize_t n = ::read(fd, buf.get(), piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    if (n == 0) break;
    if (!feed_table(r, std::string_view(buf.get(), static_cast<std::size_t>(n)), err)) {
      if (!standard) ::close(fd);
      return false;
    }
  }
  if (!standard) ::close(fd);
  if (!finish_table(r, err)) return false;
  t = std::move(r.table);
  return true;
}

bool read_file(const std::string& path, std::size_t limit, std::string& content, std::string& err,
               bool* more, file_identity* id) {
  bool standard = path == "-";
  int fd = standard ? 0 : open_retry(path.c_str(), O_RDONLY);
  if (fd < 0) {
    err = reason(errno);
    return false;
  }
  struct stat st;
  if (id && ::fstat(fd, &st) == 0 && !::isatty(fd)) *id = identity_of(st);
  content.clear();
  bool ok = true, beyond = false;
  char buf[65536];
  for (;;) {
    // One byte past the limit tells whether there is more.
    std::size_t want = std::min(sizeof buf, limit + 1 - content.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = reason(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
    if (content.size() > limit) {
      content.resize(limit);
      beyond = true;
      break;
    }
  }
  if (!standard) ::close(fd);
  if (more) *more = beyond;
  return ok;
}

namespace {

// The folder part of a path, with its slash ("" for the current folder); a
// backslash is one more character of a name here.
std::string folder_of(const std::string& path) {
  return std::string(folder_part(path, path_rules::posix));
}

// The file a symbolic link names, one step, as a path usable from here.
bool link_target(const std::string& path, std::string& target) {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return false;
  target.assign(buf.data(), static_cast<std::size_t>(n));
  if (target.empty()) return false;
  if (target[0] != '/') target = folder_of(path) + target;
  return true;
}

// The image written whole and on the disk before any name moves to it, so
// that a crash leaves the old image or the new one. False with errno set.
bool write_flushed(int fd, std::string_view content) {
  if (!write_all(fd, content)) return false;
  // A file system that cannot flush says so with EINVAL or EROFS.
  return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// Where O_TMPFILE is not to be had, the image goes into a temporary file of
// a short name beside `real`, then is renamed over it: a failure leaves
// what was there, and the temporary file is removed by this run, the only
// one that knows it is not another run's still being written.
bool replace_through_named_file(const std::string& real, std::string_view content, bool exists,
                                const struct stat& old, std::string& err) {
  std::string temp = folder_of(real) + ".quelmarin-plot-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    int e = errno;
    // A folder that takes no new file can still hold one we may rewrite.
    if (exists && (e == EACCES || e == EPERM)) return write_in_place(real, content, false, err);
    err = reason(e);
    return false;
  }
  mode_t mode;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
#ifdef __EMSCRIPTEN__
    mode = 0666;  // its umask is a stub, which would leave the file unreadable
#else
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
#endif
  }
  bool ok = ::fchmod(fd, mode) == 0 && write_flushed(fd, content);
  int e = errno;
  ok = close_written(fd, ok, e);
  if (ok && ::rename(temp.c_str(), real.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    err = reason(e);
  }
  return ok;
}

#ifdef O_TMPFILE
// Gives the unnamed file fd the name `name`, never over a file there: 0 or
// the errno. AT_EMPTY_PATH takes a privilege (CAP_DAC_READ_SEARCH); the
// file's entry in /proc takes none, but /proc may not be mounted: ENOENT
// then.
int link_unnamed(int fd, const std::string& name) {
#ifdef AT_EMPTY_PATH
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
#endif
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

// A rename is the one way to put a file in an existing one's place whole,
// and it moves a name: the finished file is given one of this run's own
// beside `real` for as long as the rename takes, removed by this run if
// the rename fails. 0 or the errno.
int link_and_rename(int fd, const std::string& real) {
  std::string prefix = folder_of(real) + ".quelmarin-plot-" + std::to_string(::getpid()) + "-";
  for (unsigned n = 0; n < 100; ++n) {
    std::string temp = prefix + std::to_string(n);
    int e = link_unnamed(fd, temp);
    if (e == EEXIST) continue;  // another run's, or one a killed run left
    if (e != 0) return e;
    if (::rename(temp.c_str(), real.c_str()) == 0) return 0;
    e = errno;
    ::unlink(temp.c_str());
    return e;
  }
  return EEXIST;
}
#endif

// The image into a file with no name in the folder of `real` (O_TMPFILE),
// named only once it is whole: no one ever sees a half-written image or a
// temporary file, and a failure or a killed run leaves nothing behind. A
// new image is linked at its name; an old one is replaced by a rename.
// Where the system or the file system has no unnamed files, or they cannot
// be named (no privilege and no /proc), a named temporary file instead.
bool replace_whole(const std::string& real, std::string_view content, bool exists,
                   const struct stat& old, std::string& err) {
#ifdef O_TMPFILE
  std::string folder = folder_of(real);
  // A new file's mode is the umask's and the folder's default ACL's, as
  // for any file made; an old image's is kept.
  int fd = open_retry(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY, 0666);
  if (fd < 0) {
    int e = errno;
    if (e == EOPNOTSUPP || e == EISDIR || e == EINVAL)  // EISDIR: a kernel without O_TMPFILE
      return replace_through_named_file(real, content, exists, old, err);
    // A folder that takes no new file can still hold one we may rewrite.
    if (exists && (e == EACCES || e == EPERM)) return write_in_place(real, content, false, err);
    err = reason(e);
    return false;
  }
  bool ok = (!exists || ::fchmod(fd, old.st_mode & 07777) == 0) && write_flushed(fd, content);
  int e = ok ? 0 : errno;
  bool unnameable = false;
  if (ok) {
    e = exists ? EEXIST : link_unnamed(fd, real);
    if (e == EEXIST) e = link_and_rename(fd, real);  // also when one was made meanwhile
    unnameable = e == ENOENT;
  }
  // After fsync, close has nothing left to say of the file's bytes; the
  // file is named by now, or has no name and goes with the descriptor.
  ::close(fd);
  if (unnameable) return replace_through_named_file(real, content, exists, old, err);
  if (e != 0) err = reason(e);
  return e == 0;
#else
  return replace_through_named_file(real, content, exists, old, err);
#endif
}

// Is the path another name of standard output or standard error (as
// /dev/stdout is)? Then the image goes to that descriptor as it stands:
// reopening it would truncate a file appended to.
int standard_alias(const struct stat& target) {
  for (int fd : {1, 2}) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && same_file(identity_of(st), identity_of(target))) return fd;
  }
  return -1;
}

}  // namespace

void binary_standard_streams() {}

void file_names_in_utf8() {}

bool own_console() { return false; }

bool write_text(int fd, std::string_view text) { return write_all(fd, text); }

std::string shown_name(const std::string& name) { return name; }

bool names_standard_output(const std::string& path) {
  struct stat st;
  return path == "-" || (::stat(path.c_str(), &st) == 0 && standard_alias(st) == 1);
}

int input_named(const std::string& path, const std::vector<file_identity>& inputs) {
  struct stat st;
  return path != "-" && ::stat(path.c_str(), &st) == 0 ? input_index(identity_of(st), inputs) : -1;
}

int standard_output_input(const std::vector<file_identity>& inputs) {
  struct stat st;
  return ::fstat(1, &st) == 0 ? input_index(identity_of(st), inputs) : -1;
}

bool same_output(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a == "-" || b == "-") return false;
  struct stat sa, sb;
  bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
  if (ea || eb) return ea && eb && same_file(identity_of(sa), identity_of(sb));
  // Neither there yet: one folder, one name, once any link that leads to
  // no file yet is followed (writing through it makes its target).
  auto end_of_links = [](std::string p) {
    std::string next;
    struct stat st;
    for (int hops = 0;
         hops < 40 && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && link_target(p, next);
         ++hops)
      p = next;
    return p;
  };
  std::string la = end_of_links(a), lb = end_of_links(b);
  if (la != a || lb != b) return same_output(la, lb);
  std::string fa = folder_of(a), fb = folder_of(b);
  struct stat da, db;
  return a.substr(fa.size()) == b.substr(fb.size()) &&
         ::stat(fa.empty() ? "." : fa.c_str(), &da) == 0 &&
         ::stat(fb.empty() ? "." : fb.c_str(), &db) == 0 &&
         same_file(identity_of(da), identity_of(db));
}

bool write_image(const std::string& path, std::string_view content,
                 const std::vector<file_identity>& inputs, std::string& err) {
  if (path == "-") {
    if (write_all(1, content)) return true;
    err = reason(errno);
    return false;
  }
  struct stat target;
  bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && is_input(identity_of(target), inputs)) {
    err = std::string(data_file_refusal);
    return false;
  }
  if (exists && S_ISDIR(target.st_mode)) {
    err = reason(EISDIR);
    return false;
  }
  if (exists) {
    int fd = standard_alias(target);
    if (fd >= 0) {
      if (write_all(fd, content)) return true;
      err = reason(errno);
      return false;
    }
  }
  if (exists && !S_ISREG(target.st_mode)) return write_in_place(path, content, false, err);

  // Through a symbolic link, the file it names is the one replaced (or
  // made, when it is not there yet).
  std::string real = path;
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (exists) {
      char* resolved = ::realpath(path.c_str(), nullptr);
      if (!resolved) {
        err = reason(errno);
        return false;
      }
      real = resolved;
      std::free(resolved);
    } else {
      struct stat further;
      if (!link_target(path, real) || ::lstat(real.c_str(), &further) == 0)
        return write_in_place(path, content, true, err);  // a chain of links
    }
  }
  // A read-only image is kept, as a copy would keep it.
  if (exists && ::access(real.c_str(), W_OK) != 0) {
    err = reason(errno);
    return false;
  }
  return replace_whole(real, content, exists, target, err);
}
