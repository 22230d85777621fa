// The companion's file handling over the Windows C runtime and Win32.
//
// File names come in one code page and are made UTF-16 for the wide (W)
// calls: the ANSI code page by default, in which a narrow main gets its
// arguments and the narrow calls would have read them, so a name opens as
// it was given (one with characters beyond that code page has lost them
// before main, as for any narrow program); or UTF-8 once asked, the sweep's,
// which reads its command line as UTF-16 and its runs' names from files.
// Names are taken apart by the Windows rules of paths.h: drive letters, '\'
// and '/'.
#include "files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "paths.h"

namespace {

std::string reason(int e) { return std::strerror(e); }

UINT name_code_page = CP_ACP;

std::wstring wide(const std::string& name) {
  int size = static_cast<int>(std::min<std::size_t>(name.size(), INT_MAX));
  int n = ::MultiByteToWideChar(name_code_page, 0, name.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) ::MultiByteToWideChar(name_code_page, 0, name.data(), size, out.data(), n);
  return out;
}

std::string narrow(const std::wstring& name) {
  int size = static_cast<int>(std::min<std::size_t>(name.size(), INT_MAX));
  int n = ::WideCharToMultiByte(name_code_page, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0)
    ::WideCharToMultiByte(name_code_page, 0, name.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// The C runtime counts in unsigned int and answers in int.
unsigned clamp(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<unsigned>(n); }

HANDLE handle_of(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands handles out as integers
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The companion's calls say EINVAL for an error without a word of its own
// (ERROR_INVALID_NAME among them: a character a name cannot hold).
int errno_of(DWORD code) {
  int e = errno_of_win32(code);
  return e != 0 ? e : EINVAL;
}

bool identity_of(HANDLE h, file_identity& id, DWORD& attributes) {
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(h, &info)) {
    id = {true, info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    attributes = info.dwFileAttributes;
    return true;
  }
  // Under wine, a standard stream the shell redirected to a file answers
  // no volume query, but gives its file's identifier; a volume of 0 there
  // is one it could not name.
  FILE_ID_INFO by_id;
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(h, FileIdInfo, &by_id, sizeof by_id) ||
      !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return false;
  std::uint64_t file = 0;
  for (int i = 7; i >= 0; --i) file = (file << 8) | by_id.FileId.Identifier[i];
  id = {true, by_id.VolumeSerialNumber, file, by_id.VolumeSerialNumber != 0};
  attributes = basic.FileAttributes;
  return true;
}

bool is_directory(const std::string& path) {
  DWORD a = ::GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What stands at a name before the image goes there.
struct target_file {
  bool exists = false;
  bool disk = true;  // a file or folder on a disk, not a device or a pipe
  DWORD attributes = 0;
  file_identity id;  // known for a file on a disk
  std::string real;  // the file's own name, through any symbolic link; else empty
};

// The name a file has at the end of any symbolic links, as \\?\C:\...
std::string final_name(HANDLE h) {
  std::wstring name(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return narrow(name);
    }
    name.resize(n);  // the size it needs, its terminator included
  }
  return {};
}

target_file look_at(const std::string& path) {
  target_file t;
  // Attributes alone: a file open elsewhere, or one we may not read, is
  // still seen; backup semantics open a folder too.
  HANDLE h = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    t.exists = true;
    t.disk = ::GetFileType(h) == FILE_TYPE_DISK;
    if (t.disk && identity_of(h, t.id, t.attributes) && !(t.attributes & FILE_ATTRIBUTE_DIRECTORY))
      t.real = final_name(h);
    ::CloseHandle(h);
  }
  if (t.disk && !t.id.known) {
    DWORD a = ::GetFileAttributesW(wide(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
      t.exists = true;
      t.attributes = a;
    }
  }
  return t;
}

// Is it another name of standard output or standard error (the file one of
// them was redirected to)? Then the image goes to that descriptor as it
// stands: reopening it would truncate a file appended to.
file_identity identity_of_descriptor(int fd) {
  HANDLE h = handle_of(fd);
  file_identity id;
  DWORD attributes;
  if (!identity_of(h, id, attributes) && h != INVALID_HANDLE_VALUE) {
    // A handle opened for writing alone may not read attributes: ask
    // again on one of our own to the same file.
    HANDLE again = ::ReOpenFile(h, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (again != INVALID_HANDLE_VALUE) {
      identity_of(again, id, attributes);
      ::CloseHandle(again);
    }
  }
  return id;
}

int standard_alias(const file_identity& target) {
  for (int fd : {1, 2})
    if (same_file(identity_of_descriptor(fd), target)) return fd;
  return -1;
}

bool write_in_place(const std::string& path, std::string_view content, bool truncate,
                    std::string& err) {
  int fd = ::_wopen(wide(path).c_str(),
                    _O_WRONLY | _O_BINARY | _O_NOINHERIT | (truncate ? _O_TRUNC : 0));
  if (fd < 0) {
    err = reason(errno);
    return false;
  }
  bool ok = write_all(fd, content);
  int e = errno;
  if (::_close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) err = reason(e);
  return ok;
}

// A move onto a name that another run is moving its image onto, or that a
// scanner or viewer has just opened, is barred for a moment
// (ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION): tried again for about
// half a second before it fails. ERROR_SUCCESS or the last error.
DWORD move_over(const std::string& from, const std::string& to) {
  for (int tries = 1;; ++tries) {
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return ERROR_SUCCESS;
    DWORD e = ::GetLastError();
    if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || tries == 20) return e;
    ::Sleep(25);
  }
}

// What a replaced image keeps of the old one's attributes (a read-only one
// is refused before); its permissions are the folder's, as any new file's.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The image into a temporary file beside `path`, flushed to the disk, then
// moved over it: a failure leaves what was there. Windows renames onto an
// existing name only when asked to replace it.
//
// Windows has no file without a name (nothing like Linux's O_TMPFILE): a
// file is made at a name in a folder, so the temporary one shows while it
// is written. Its name is this process's own, and only this run removes it,
// on any failure: another run cannot tell a file left by a killed run from
// one still being written, so no run sweeps up others' leftovers.
bool replace_whole(const std::string& path, std::string_view content, const target_file& old,
                   std::string& err) {
  std::string folder(folder_part(path, path_rules::windows));
  std::string temp;
  int fd = -1;
  // The C runtime has no mkstemp: a name of this process, made exclusively.
  for (unsigned n = 0; fd < 0 && n < 100; ++n) {
    temp = folder + ".quelmarin-plot-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(n);
    fd = ::_wopen(wide(temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int e = errno;
    // A folder that takes no new file can still hold one we may rewrite.
    if (old.exists && e == EACCES) return write_in_place(path, content, true, err);
    err = reason(e);
    return false;
  }
  // On the disk before the name moves, so that a crash leaves one or the
  // other whole; a file system that cannot flush says EINVAL.
  bool ok = write_all(fd, content);
  if (ok && ::_commit(fd) != 0 && errno != EINVAL) ok = false;
  int e = errno;
  if (::_close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && (old.attributes & kept_attributes) != 0)
    ::SetFileAttributesW(wide(temp).c_str(), old.attributes & kept_attributes);
  DWORD moved = ok ? move_over(temp, path) : ERROR_SUCCESS;
  if (moved != ERROR_SUCCESS) {
    ok = false;
    e = errno_of(moved);
  }
  if (!ok) {
    ::DeleteFileW(wide(temp).c_str());
    err = reason(e);
  }
  return ok;
}

bool is_console(HANDLE h, DWORD& mode) {
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

}  // namespace

int errno_of_win32(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH: return ENOEXEC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    default: return 0;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    int n = ::_write(fd, bytes.data(), clamp(bytes.size()));
    if (n < 0) return false;
    if (n == 0) {  // no progress: treat as a full device rather than loop
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void binary_standard_streams() {
  // A console keeps standard input in text mode, where Ctrl+Z ends what is
  // typed; a file or pipe is read byte for byte, as on POSIX.
  DWORD mode;
  if (!is_console(handle_of(0), mode)) ::_setmode(0, _O_BINARY);
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
}

// A console is given UTF-16 through WriteConsoleW rather than switched to
// the UTF-8 code page: nothing is left changed in a console shared with the
// shell if the program is stopped, and the console's code page and the C
// runtime's handling of multibyte characters play no part.
bool write_text(int fd, std::string_view text) {
  HANDLE h = handle_of(fd);
  DWORD mode;
  if (!is_console(h, mode)) return write_all(fd, text);
  if (text.empty()) return true;
  int size = static_cast<int>(clamp(text.size()));
  std::wstring wide(static_cast<std::size_t>(size), L'\0');  // never more units than bytes
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), size);
  if (n <= 0) {
    errno = EINVAL;
    return false;
  }
  const wchar_t* p = wide.data();
  std::size_t left = static_cast<std::size_t>(n);
  while (left > 0) {
    // Pieces a console takes at once, never parting a surrogate pair.
    std::size_t piece = left < 8192 ? left : 8192;
    if (piece < left && p[piece - 1] >= 0xD800 && p[piece - 1] <= 0xDBFF) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(h, p, static_cast<DWORD>(piece), &written, nullptr) || written == 0) {
      errno = errno_of(::GetLastError());
      return false;
    }
    p += written;
    left -= written;
  }
  return true;
}

std::string shown_name(const std::string& name) {
  if (name_code_page == CP_UTF8) return name;
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || name.size() > INT_MAX / 3) return name;
  int size = static_cast<int>(name.size());
  std::wstring wide(name.size(), L'\0');
  int n = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), size);
  if (n <= 0) return name;
  std::string utf8(static_cast<std::size_t>(n) * 3, '\0');
  int m = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(),
                                static_cast<int>(utf8.size()), nullptr, nullptr);
  if (m <= 0) return name;
  utf8.resize(static_cast<std::size_t>(m));
  return utf8;
}

namespace {

// The whole of any file, as quelmarin locks it.
constexpr DWORD whole_low = MAXDWORD, whole_high = MAXDWORD;

// The C runtime's handles are synchronous: a lock that waits returns once
// it is granted.
bool lock_shared(HANDLE h, bool wait) {
  OVERLAPPED from_start{};
  return ::LockFileEx(h, wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY, 0, whole_low, whole_high,
                      &from_start) != 0;
}

// The data file's shared lock. A run of quelmarin locks its data file for
// writing, and on Windows that lock bars reading too: only it
// (ERROR_LOCK_VIOLATION) is waited for. A file system without locks
// (ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION) is read unlocked, as is a
// file whose lock fails otherwise: the companion only reads, and at worst
// meets a run's lock as a read that fails. True while it holds the lock.
bool lock_for_reading(HANDLE h, const std::function<void()>& waiting) {
  if (lock_shared(h, false)) return true;
  if (::GetLastError() != ERROR_LOCK_VIOLATION) return false;
  if (waiting) waiting();
  return lock_shared(h, true);
}

// The data file open for reading: unlocked, then closed, however the read
// ends (the lock would go with the handle, but only in the system's time).
struct data_file {
  int fd;
  bool standard;
  bool locked = false;
  data_file(int fd, bool standard) : fd(fd), standard(standard) {}
  ~data_file() {
    if (standard) return;
    if (locked) {
      OVERLAPPED from_start{};
      ::UnlockFileEx(handle_of(fd), 0, whole_low, whole_high, &from_start);
    }
    ::_close(fd);
  }
  data_file(const data_file&) = delete;
  data_file& operator=(const data_file&) = delete;
};

}  // namespace

bool read_table_file(const std::string& path, spectrum_table& t, table_error& err,
                     file_identity& id, const std::function<void()>& waiting) {
  bool standard = path == "-";
  int fd = standard ? 0 : ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    // The C runtime refuses a folder with EACCES; say what it is, as POSIX does.
    int e = errno == EACCES && is_directory(path) ? EISDIR : errno;
    err = {0, reason(e)};
    return false;
  }
  data_file file{fd, standard};
  auto give_up = [&](int e) {
    err = {0, reason(e)};
    return false;
  };
  HANDLE h = handle_of(fd);
  DWORD attributes = 0;
  file_identity seen;
  if (identity_of(h, seen, attributes)) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return give_up(EISDIR);
    id = seen;
  }
  // A pipe or a device is read as it comes; only a file is written locked.
  if (!standard && ::GetFileType(h) == FILE_TYPE_DISK) file.locked = lock_for_reading(h, waiting);

  table_reader r;
  std::vector<char> buf(65536);
  for (;;) {
    int n = ::_read(fd, buf.data(), clamp(buf.size()));
    if (n < 0) return give_up(errno);
    if (n == 0) break;
    if (!feed_table(r, std::string_view(buf.data(), static_cast<std::size_t>(n)), err))
      return false;
  }
  if (!finish_table(r, err)) return false;
  t = std::move(r.table);
  return true;
}

bool read_file(const std::string& path, std::size_t limit, std::string& content, std::string& err,
               bool* more, file_identity* id) {
  bool standard = path == "-";
  int fd = standard ? 0 : ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    err = reason(errno == EACCES && is_directory(path) ? EISDIR : errno);
    return false;
  }
  // A file on a disk, also one standard input was redirected from; never a
  // console, which under wine may be the terminal standard output is too.
  if (id && ::GetFileType(handle_of(fd)) == FILE_TYPE_DISK) *id = identity_of_descriptor(fd);
  content.clear();
  bool ok = true, beyond = false;
  std::vector<char> buf(65536);
  for (;;) {
    // One byte past the limit tells whether there is more.
    int n = ::_read(fd, buf.data(), clamp(std::min(buf.size(), limit + 1 - content.size())));
    if (n < 0) {
      err = reason(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    content.append(buf.data(), static_cast<std::size_t>(n));
    if (content.size() > limit) {
      content.resize(limit);
      beyond = true;
      break;
    }
  }
  if (!standard) ::_close(fd);
  if (more) *more = beyond;
  return ok;
}

void file_names_in_utf8() { name_code_page = CP_UTF8; }

// A console started from cmd.exe or another program has that process
// attached too; one opened for a double-clicked program has ours alone.
bool own_console() {
  DWORD mode, processes[2];
  return is_console(handle_of(0), mode) && is_console(handle_of(1), mode) &&
         ::GetConsoleProcessList(processes, 2) == 1;
}

bool names_standard_output(const std::string& path) {
  if (path == "-") return true;
  target_file t = look_at(path);
  return t.id.known && standard_alias(t.id) == 1;
}

int input_named(const std::string& path, const std::vector<file_identity>& inputs) {
  return path != "-" ? input_index(look_at(path).id, inputs) : -1;
}

int standard_output_input(const std::vector<file_identity>& inputs) {
  return input_index(identity_of_descriptor(1), inputs);
}

bool same_output(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a == "-" || b == "-") return false;
  target_file ta = look_at(a), tb = look_at(b);
  if (ta.exists || tb.exists) return ta.id.known && same_file(ta.id, tb.id);
  // Neither there yet: one folder, one name (Windows names ignore case).
  std::string fa(folder_part(a, path_rules::windows)), fb(folder_part(b, path_rules::windows));
  target_file da = look_at(fa.empty() ? "." : fa), db = look_at(fb.empty() ? "." : fb);
  return da.id.known && same_file(da.id, db.id) &&
         ::_stricmp(a.c_str() + fa.size(), b.c_str() + fb.size()) == 0;
}

bool write_image(const std::string& path, std::string_view content,
                 const std::vector<file_identity>& inputs, std::string& err) {
  if (path == "-") {  // text on a console, as the summary is
    if (write_text(1, content)) return true;
    err = reason(errno);
    return false;
  }
  target_file target = look_at(path);
  if (is_input(target.id, inputs)) {
    err = std::string(data_file_refusal);
    return false;
  }
  if (target.exists && (target.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    err = reason(EISDIR);
    return false;
  }
  if (target.id.known) {
    int fd = standard_alias(target.id);
    if (fd >= 0) {
      if (write_all(fd, content)) return true;
      err = reason(errno);
      return false;
    }
  }
  if (target.exists && !target.disk) return write_in_place(path, content, false, err);
  // A read-only image is kept, as a copy would keep it.
  if (target.exists && (target.attributes & FILE_ATTRIBUTE_READONLY)) {
    err = reason(EACCES);
    return false;
  }
  // Through a symbolic link, the file it names is the one replaced: a move
  // onto the link's name would put the image in the link's place.
  return replace_whole(target.real.empty() ? path : target.real, content, target, err);
}
