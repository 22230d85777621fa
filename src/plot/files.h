// The companion's file handling: the data file read in pieces, the image
// written so that a failure never leaves a half-written one in its place.
// One implementation per system, chosen by the build: files_posix.cpp and
// files_windows.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table.h"

// Identity of a file read, so that no output ever replaces it: device and
// inode on POSIX; on Windows the volume serial number and the file index,
// which its C runtime's stat leaves at 0.
struct file_identity {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  // Wine cannot name the volume of a standard stream the POSIX shell
  // redirected to a file; its file index is still the file's own.
  bool volume_known = true;
};

inline bool same_file(const file_identity& a, const file_identity& b) {
  return a.known && b.known && a.file == b.file &&
         (a.volume == b.volume || !a.volume_known || !b.volume_known);
}

// The index in inputs of the file f is, or -1.
inline int input_index(const file_identity& f, const std::vector<file_identity>& inputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (same_file(f, inputs[i])) return static_cast<int>(i);
  return -1;
}

inline bool is_input(const file_identity& f, const std::vector<file_identity>& inputs) {
  return input_index(f, inputs) >= 0;
}

// Every file a program read (a data file, a catalogue, a file of runs) by
// its identity, with what it is and its name as messages show it: no
// output may land on one. One of unknown identity (a terminal) is left out.
struct files_read {
  std::vector<file_identity> ids;
  std::vector<std::string> what, shown;
  void add(const file_identity& id, std::string kind, std::string name) {
    if (!id.known) return;
    ids.push_back(id);
    what.push_back(std::move(kind));
    shown.push_back(std::move(name));
  }
};

// The refusal of an output that is file i of f (-1: one that has gone
// since it was looked at): "runs.csv: is the runs file being read
// (runs.txt)", the file's own name added when the output's is another (a
// link, a hard link, standard output).
inline std::string on_input_text(const std::string& output, const files_read& f, int i) {
  if (i < 0) return output + ": is a file being read";
  std::size_t k = static_cast<std::size_t>(i);
  std::string text = output + ": is " + f.what[k] + " being read";
  const std::string& own = f.shown[k];
  if (own != output) text += own.starts_with('(') ? " " + own : " (" + own + ")";
  return text;
}

// read_table_file: path, or standard input for "-". False with err.line 0
// for a file that cannot be read (err.what is then the system's reason),
// else the line of the first bad record.
//
// A file on a disk is read under a shared lock, taken without waiting
// first. A run of quelmarin holds its data file locked for writing from its
// OPEN to its CLOSE; when it does, `waiting` is called once and the read
// waits for the run to end, so that it sees the finished file, never a
// half-written one.
bool read_table_file(const std::string& path, spectrum_table& t, table_error& err,
                     file_identity& id, const std::function<void()>& waiting = {});

// read_file: the first `limit` bytes of path, or of standard input for
// "-"; *more says whether the file holds more, and *id what file it is (a
// catalogue, a file of runs), left unknown for a terminal, which is the
// one standard output would be too. False with the system's reason in err.
bool read_file(const std::string& path, std::size_t limit, std::string& content, std::string& err,
               bool* more = nullptr, file_identity* id = nullptr);

// write_image: content to path, or to standard output for "-". A regular
// file, also one a symbolic link names, is replaced whole (a temporary file
// beside it, then rename) unless its folder takes no new file; a device or
// a pipe is written in place, and another name of standard output or
// standard error is written to that descriptor. A read-only image, a
// directory and any of the files read (`inputs`) are refused, the last
// with data_file_refusal. False with the reason in err.
inline constexpr std::string_view data_file_refusal = "is the data file being read";
bool write_image(const std::string& path, std::string_view content,
                 const std::vector<file_identity>& inputs, std::string& err);

// input_named: which of the files read (`inputs`) path is, through any
// symbolic link, or under another name (a hard link); -1 for none. So that
// nothing is written when any output would be refused.
int input_named(const std::string& path, const std::vector<file_identity>& inputs);
inline bool names_input(const std::string& path, const std::vector<file_identity>& inputs) {
  return input_named(path, inputs) >= 0;
}

// standard_output_input: which of the files read standard output is
// (quelmarin-plot >> quelmarin.dat), -1 for none: nothing may then be
// written to it.
int standard_output_input(const std::vector<file_identity>& inputs);
inline bool standard_output_is_input(const std::vector<file_identity>& inputs) {
  return standard_output_input(inputs) >= 0;
}

// same_output: do two names lead to one file, there already (x.svg and a
// link to it) or to be made (x.svg and ./x.svg)?
bool same_output(const std::string& a, const std::string& b);

// names_standard_output: "-", or another name of what standard output is
// (/dev/stdout, or the file it was redirected to). The image then goes
// there as it stands, and the summary to standard error.
bool names_standard_output(const std::string& path);

// write_all: every byte to descriptor fd, through short and interrupted
// writes. False with errno set.
bool write_all(int fd, std::string_view bytes);

// binary_standard_streams: standard output and error, and a redirected
// standard input, pass bytes unchanged (Windows would make LF into CR LF);
// nothing to do on POSIX.
void binary_standard_streams();

// write_text: the program's text (UTF-8) to descriptor fd. A Windows
// console is given its characters; anything else, the bytes as they are.
// False with errno set.
bool write_text(int fd, std::string_view text);

// shown_name: a file name as that text shows it, in UTF-8 like the rest
// (on Windows, names arrive in the ANSI code page).
std::string shown_name(const std::string& name);

// file_names_in_utf8: from this call on, the names these functions are
// given are UTF-8, as the sweep's are, and no longer in the ANSI code page
// of a narrow main's arguments (Windows, which takes them as UTF-16);
// nothing changes on POSIX, where a name is its bytes.
void file_names_in_utf8();

// own_console: is this program alone in a console window opened for it (a
// double click, a file dragged onto it), with standard input and output
// that console? Never on POSIX, where a terminal outlives the program.
bool own_console();

#ifdef _WIN32
// errno_of_win32: the errno of a Win32 error code as the C runtime maps it
// (but a name too long is said so), for messages that read as the C
// runtime's and as on POSIX; 0 for one it has no word for. The sweep's
// runner shares it.
int errno_of_win32(unsigned long code);
#endif
