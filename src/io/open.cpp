// Opening a named file: the name, the access and creation requests, the
// read/write action fallback, and keeping files off the standard descriptors.
#include "open.h"

#include <cerrno>
#include <cstring>

#include "error.h"
#include "platform.h"

int unpack_filename(char* dest, const char* name, int len) {
  int n = fstrlen(name, len);
  if (n > PATH_MAX_NAME) return 1;
  std::memcpy(dest, name, static_cast<size_t>(n));
  dest[n] = '\0';
  return 0;
}

namespace {

// Moves a descriptor off 0, 1 and 2 (the process started with standard
// descriptors closed), so that a file never stands in for a standard stream.
int off_standard(int fd) {
  int held[3];
  int nheld = 0;
  while (fd >= 0 && fd <= 2) {
    held[nheld++] = fd;
    fd = p_dup(fd);
  }
  int saved = errno;
  for (int i = 0; i < nheld; ++i) p_close(held[i]);
  errno = saved;
  return fd;
}

int regular_file(st_parameter_open* opp, unit_flags* flags) {
  char path[PATH_MAX_NAME + 1];
  if (unpack_filename(path, opp->file, opp->file_len) != 0) {
    errno = ENOENT;  // too long: not tried
    return -1;
  }

  int rwflag;
  switch (flags->action) {
    case ACTION_READ: rwflag = P_O_RDONLY; break;
    case ACTION_WRITE: rwflag = P_O_WRONLY; break;
    case ACTION_READWRITE:
    case ACTION_UNSPECIFIED: rwflag = P_O_RDWR; break;
    default: internal_error(&opp->common, "regular_file(): Bad action");
  }

  int crflag;
  switch (flags->status) {
    case STATUS_NEW: crflag = P_O_CREAT | P_O_EXCL; break;
    case STATUS_OLD: crflag = 0; break;
    case STATUS_UNKNOWN:
    case STATUS_SCRATCH: crflag = P_O_CREAT; break;
    case STATUS_REPLACE: crflag = P_O_CREAT | P_O_TRUNC; break;
    default: internal_error(&opp->common, "regular_file(): Bad status");
  }
  crflag |= P_O_BINARY;
  const int perm = P_S_IREAD | P_S_IWRITE;

  int fd = p_open(path, rwflag | crflag, perm);
  if (flags->action != ACTION_UNSPECIFIED) return fd;
  if (fd >= 0) {
    flags->action = ACTION_READWRITE;
    return fd;
  }
  if (errno != EACCES && errno != EROFS) return -1;

  fd = p_open(path, P_O_RDONLY | crflag, perm);
  if (fd >= 0) {
    flags->action = ACTION_READ;
    return fd;
  }
  if (errno != EACCES) return -1;

  fd = p_open(path, P_O_WRONLY | crflag, perm);
  if (fd >= 0) flags->action = ACTION_WRITE;
  return fd;
}

}  // namespace

stream* open_external(st_parameter_open* opp, unit_flags* flags, open_refusal* why) {
  if (why != nullptr) *why = open_refusal::system;
  int fd = regular_file(opp, flags);
  if (fd < 0) return nullptr;
  fd = off_standard(fd);
  if (fd < 0) return nullptr;
  auto give_up = [&](int err) -> stream* {
    p_close(fd);
    errno = err;
    return nullptr;
  };
  // Before the length is read: a run that had to wait then sees the file as
  // the one before it left it. A file system without locks is used as it is.
  if (p_lock(fd, flags->action != ACTION_READ) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
      errno != ENOTSUP)
    return give_up(errno);
  int prot = flags->action == ACTION_READ ? 1 : flags->action == ACTION_WRITE ? 2 : 3;
  stream* s = fd_to_known_stream(fd, prot);
  if (s == nullptr) return give_up(errno);
  if (is_standard_output(s)) {
    sclose(s);  // nothing written yet: this closes the descriptor
    if (why != nullptr) *why = open_refusal::standard_output;
    errno = EBUSY;
    return nullptr;
  }
  return s;
}
