// The sweep's runs as child processes, on Windows: CreateProcessW with the
// run's input and standard error on pipes of the sweep's own, written and
// read overlapped, and every completion and every run's end awaited on one
// completion port; Ctrl-C and Ctrl-Break through the console's control
// handler. Names are UTF-8 here and UTF-16 for the system.
#include "runner.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <list>
#include <string_view>
#include <utility>

#include "files.h"
#include "paths.h"
#include "quoting.h"

namespace {

// ---- Names and reasons --------------------------------------------------------------

std::wstring wide(std::string_view text) {
  int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::string utf8(std::wstring_view text) {
  int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// A name for the wide calls: UTF-16, with Windows' own separators.
std::wstring native(std::string_view name) {
  std::wstring out = wide(name);
  std::replace(out.begin(), out.end(), L'/', L'\\');
  return out;
}

// The system's own words, with the code, for the rest.
std::string reason(DWORD code) {
  if (int e = errno_of_win32(code)) return std::strerror(e);
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = n > 0 ? utf8(std::wstring_view(text, n)) : std::string();
  ::LocalFree(text);
  while (!said.empty() && std::strchr("\r\n .", said.back())) said.pop_back();
  return (said.empty() ? std::string("Windows error") : said) + " (error " + std::to_string(code) +
         ")";
}

// Shortage of memory or handles: worth another try once a run ends.
bool is_shortage(DWORD code) {
  switch (code) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_PAGEFILE_QUOTA:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_TOO_MANY_OPEN_FILES: return true;
    default: return false;
  }
}

// What is short, for the line that says why runs stopped.
std::string shortage(DWORD code) {
  std::string what = code == ERROR_TOO_MANY_OPEN_FILES ? "no more open files"
                     : code == ERROR_NOT_ENOUGH_QUOTA  ? "no more processes or memory for this user"
                                                       : "not enough memory";
  return what + ": " + reason(code);
}

// A handle this code owns: closed when its owner goes.
class unique_handle {
 public:
  explicit unique_handle(HANDLE h = nullptr) : h_(h) {}
  unique_handle(unique_handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  unique_handle& operator=(unique_handle&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  ~unique_handle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE h = nullptr) {
    if (*this) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// The name a handle's file has at the end of any link, as \\?\C:\...; empty
// when the file system cannot tell.
std::wstring final_name(HANDLE h) {
  std::wstring name(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(n);  // the size it needs, its terminator included
  }
  return {};
}

bool same_name(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// ---- The interrupt and the port -------------------------------------------------------

// Everything the loop waits for arrives on this port: its pipes'
// completions, the ends of its runs and the interrupt. Made once, never
// closed: the control handler, on a thread of its own, may post to it at
// any moment.
std::atomic<HANDLE> the_port{nullptr};
std::atomic<bool> interrupt_seen{false};
constexpr ULONG_PTR wake_key = 0;

HANDLE port() {
  if (HANDLE p = the_port.load()) return p;
  HANDLE made = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  HANDLE none = nullptr;
  if (!the_port.compare_exchange_strong(none, made)) ::CloseHandle(made);
  return the_port.load();
}

// Ctrl-C and Ctrl-Break; the closing of the window, a log-off and a
// shutdown end the process as they would (its runs go with it, in their job).
BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupt_seen.store(true);
  if (HANDLE p = the_port.load()) ::PostQueuedCompletionStatus(p, 0, wake_key, nullptr);
  return TRUE;
}

// The job the runs are put in, so that none outlives the sweep however it
// ends; none where the system refuses one (a sweep already in a job on
// Windows 7): the runs then go without.
HANDLE run_job() {
  static HANDLE job = [] {
    HANDLE j = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (j &&
        !::SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      ::CloseHandle(j);
      j = nullptr;
    }
    return j;
  }();
  return job;
}

// ---- Runs -------------------------------------------------------------------------------

// What the runs are stopped with, as a console program ends on Ctrl-C.
constexpr DWORD stopped_status = 0xC000013A;
constexpr DWORD pipe_size = 65536;

struct child {
  std::size_t index = 0;
  std::string input;
  unique_handle process;
  HANDLE wait = nullptr;  // the thread pool's wait for its end, which posts it to the port
  unique_handle in, err;  // the sweep's ends of its input and of its standard error
  OVERLAPPED in_io{}, err_io{};
  bool writing = false, reading = false, ended = false;
  DWORD exit_code = 1;
  char buf[16384];
};

// The thread pool waits on any number of processes (63 to a thread of its
// own), where one WaitForMultipleObjects takes 64 handles: a run's end is
// posted to the port as a packet with no I/O, keyed by its child.
VOID CALLBACK on_run_end(PVOID context, BOOLEAN /*timed_out*/) {
  ::PostQueuedCompletionStatus(the_port.load(), 0, reinterpret_cast<ULONG_PTR>(context), nullptr);
}

// A pipe whose one end is the sweep's, overlapped, and the other the run's,
// inheritable and synchronous, as a program's C runtime takes its standard
// streams. An anonymous pipe cannot be overlapped: this one has a name of
// this process's own, and only the run may connect to it, once.
DWORD make_pipe(bool to_run, unique_handle& ours, unique_handle& theirs) {
  static unsigned serial = 0;  // only the loop's thread makes pipes
  for (int tries = 0; tries < 16; ++tries) {
    std::wstring name = L"\\\\.\\pipe\\quelmarin-sweep-" +
                        std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(serial++);
    HANDLE h = ::CreateNamedPipeW(
        name.c_str(),
        (to_run ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED |
            FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, pipe_size,
        pipe_size, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD e = ::GetLastError();
      if (e == ERROR_ACCESS_DENIED || e == ERROR_PIPE_BUSY) continue;  // a name taken: the next
      return e;
    }
    ours.reset(h);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    h = ::CreateFileW(name.c_str(), to_run ? GENERIC_READ : GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD e = ::GetLastError();
      ours.reset();
      return e;
    }
    theirs.reset(h);
    return ERROR_SUCCESS;
  }
  return ERROR_PIPE_BUSY;
}

// The input, all in one overlapped write: it never holds up the loop, and
// it fails, never kills the sweep, when the run has gone without reading it.
void feed(child& c, run_outcome& o) {
  c.writing = ::WriteFile(c.in.get(), c.input.data(), static_cast<DWORD>(c.input.size()), nullptr,
                          &c.in_io) ||
              ::GetLastError() == ERROR_IO_PENDING;
  if (!c.writing) {
    o.input_unread = true;
    c.in.reset();
  }
}

// The next piece of the run's standard error, as it comes.
void listen(child& c) {
  c.reading = ::ReadFile(c.err.get(), c.buf, sizeof c.buf, nullptr, &c.err_io) ||
              ::GetLastError() == ERROR_IO_PENDING;
  if (!c.reading) c.err.reset();  // the pipe's end: the run has gone
}

// A file with no extension that is not there is NAME.exe, as a shell would
// run it.
std::string program_file(const std::string& program) {
  if (::GetFileAttributesW(native(program).c_str()) != INVALID_FILE_ATTRIBUTES) return program;
  std::string_view last =
      std::string_view(program).substr(folder_part(program, path_rules::windows).size());
  if (last.find('.') != std::string_view::npos) return program;
  return program + ".exe";
}

enum class start_result { started, failed, later };

// The run in its folder, its input, console and standard error on the
// three handles it is given (and no other of the sweep's, whatever else is
// inheritable), without a console of its own: Ctrl-C reaches the sweep
// alone, which stops its runs itself. `failed` with the reason in the
// outcome, `later` when the system is short of memory or handles for now.
start_result start(const std::string& program, const std::string& folder, child& c,
                   run_outcome& o) {
  std::wstring dir = native(folder);
  if (!::CreateDirectoryW(dir.c_str(), nullptr)) {
    o = {run_state::pending, 127, folder + ": " + reason(::GetLastError())};
    return start_result::failed;
  }
  std::wstring console = dir + L"\\consola.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  unique_handle out(::CreateFileW(console.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  unique_handle in_theirs, err_theirs;
  // What was made is unmade, its handles closed first; a shortage may pass
  // once a run ends.
  auto undo = [&](DWORD e) {
    out.reset();
    in_theirs.reset();
    err_theirs.reset();
    c.in.reset();
    c.err.reset();
    ::DeleteFileW(console.c_str());
    ::RemoveDirectoryW(dir.c_str());
    o = {run_state::pending, 127, reason(e)};
    if (!is_shortage(e)) return start_result::failed;
    o.report = shortage(e);
    return start_result::later;
  };
  if (!out) {
    DWORD e = ::GetLastError();
    if (is_shortage(e)) return undo(e);
    o = {run_state::pending, 127, folder + "/consola.txt: " + reason(e)};
    ::RemoveDirectoryW(dir.c_str());
    return start_result::failed;
  }
  if (DWORD e = make_pipe(true, c.in, in_theirs)) return undo(e);
  if (DWORD e = make_pipe(false, c.err, err_theirs)) return undo(e);

  // The program's name in its command line as Windows writes names.
  std::wstring application = native(program_file(program));
  std::string line;
  if (!quote_command_line({utf8(application)}, line)) {
    o = {run_state::pending, 127, "cannot run " + program + ": " + reason(ERROR_INVALID_NAME)};
    return start_result::failed;
  }
  std::wstring command = wide(line);
  HANDLE inherited[] = {in_theirs.get(), out.get(), err_theirs.get()};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list_space(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_space.data());
  bool listed = size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &size);
  if (listed && !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                             sizeof inherited, nullptr, nullptr)) {
    ::DeleteProcThreadAttributeList(list);
    listed = false;
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in_theirs.get();
  si.StartupInfo.hStdOutput = out.get();
  si.StartupInfo.hStdError = err_theirs.get();
  si.lpAttributeList = listed ? list : nullptr;
  // Suspended until it is in the job and its end is awaited: a run cannot
  // end, nor start another program, unseen.
  DWORD flags = CREATE_SUSPENDED | DETACHED_PROCESS | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  PROCESS_INFORMATION pi{};
  BOOL made = ::CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, flags,
                               nullptr, dir.c_str(), &si.StartupInfo, &pi);
  DWORD e = made ? ERROR_SUCCESS : ::GetLastError();
  if (listed) ::DeleteProcThreadAttributeList(list);
  if (!made) {
    if (is_shortage(e)) return undo(e);
    o = {run_state::pending, 127, "cannot run " + program + ": " + reason(e)};
    return start_result::failed;
  }
  c.process.reset(pi.hProcess);
  unique_handle thread(pi.hThread);
  if (HANDLE job = run_job()) ::AssignProcessToJobObject(job, pi.hProcess);
  if (!::RegisterWaitForSingleObject(&c.wait, pi.hProcess, on_run_end, &c, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
    e = ::GetLastError();
    ::TerminateProcess(pi.hProcess, stopped_status);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    c.process.reset();
    return undo(e);
  }
  ::ResumeThread(pi.hThread);
  HANDLE p = port();
  ::CreateIoCompletionPort(c.in.get(), p, reinterpret_cast<ULONG_PTR>(&c), 0);
  ::CreateIoCompletionPort(c.err.get(), p, reinterpret_cast<ULONG_PTR>(&c), 0);
  feed(c, o);
  listen(c);
  return start_result::started;
}

// The run's standard error goes after its console, as a console shows it.
void finish(const std::string& folder, const child& c, run_outcome& o) {
  o.status = static_cast<int>(c.exit_code);
  if (o.report.empty()) return;
  unique_handle file(::CreateFileW((native(folder) + L"\\consola.txt").c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  std::string tail = report_tail(o);
  std::string_view left = tail;
  DWORD n = 0;
  while (!left.empty() &&
         ::WriteFile(file.get(), left.data(), static_cast<DWORD>(left.size()), &n, nullptr) &&
         n > 0)
    left.remove_prefix(n);
}

// Its end seen: its status, and its input no longer waited on. Standard
// error is read while the pipe holds more (all the run wrote is there by
// now), not to the pipe's end, which a program it started may keep open.
void end_of(child& c) {
  ::UnregisterWaitEx(c.wait, INVALID_HANDLE_VALUE);  // its callback has run: it posted this
  c.wait = nullptr;
  c.ended = true;
  if (!::GetExitCodeProcess(c.process.get(), &c.exit_code)) c.exit_code = 1;
  if (c.writing) ::CancelIoEx(c.in.get(), &c.in_io);
  if (c.reading) ::CancelIoEx(c.err.get(), &c.err_io);
}

// After the end, the next piece of standard error if the pipe holds one.
void listen_after_end(child& c) {
  DWORD available = 0;
  if (::PeekNamedPipe(c.err.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0)
    listen(c);
  else
    c.err.reset();
}

}  // namespace

std::vector<std::string> command_line(int /*argc*/, char** /*argv*/) {
  return command_line_words(utf8(::GetCommandLineW()));
}

void catch_interrupts() {
  port();
  ::SetConsoleCtrlHandler(on_control, TRUE);
}

bool interrupted() { return interrupt_seen.load(); }

std::string ended_with(int status) {
  auto code = static_cast<unsigned>(status);
  if (code <= 255) return "status " + std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", code);
  return std::string("status ") + hex;
}

runs_end run_all(const std::string& program, const sweep_folder& out,
                 const std::vector<sweep_run>& runs, const std::vector<std::size_t>& which,
                 std::size_t jobs, std::vector<run_outcome>& outcomes,
                 const std::function<void(std::size_t)>& ended) {
  HANDLE p = port();
  runs_end end;
  std::list<child> live;
  std::size_t& next = end.started;
  std::size_t cap = std::max<std::size_t>(1, jobs);
  bool stopping = false;
  // By names: Windows opens no file relative to a handle but through ntdll.
  auto folder = [&](std::size_t i) { return out.path() + "/" + runs[i].name; };
  // With no run of the sweep's to wait for, a shortage is given a few
  // moments to pass; an interrupt ends them.
  constexpr int retries = 10;
  constexpr DWORD retry_ms = 50;
  int tries = 0;
  while ((!interrupted() && next < which.size() && end.short_of.empty()) || !live.empty()) {
    while (!interrupted() && next < which.size() && live.size() < cap) {
      std::size_t i = which[next];
      child& c = live.emplace_back();
      c.index = i;
      c.input = run_input(runs[i]);
      start_result r = start(program, folder(i), c, outcomes[i]);
      if (r == start_result::started) {
        tries = 0;
        ++next;
        continue;
      }
      live.pop_back();
      if (r == start_result::later) {
        std::string what = std::move(outcomes[i].report);
        outcomes[i] = {};
        if (!live.empty()) {
          cap = live.size();  // what the system takes at once
          break;
        }
        if (++tries <= retries) {
          DWORD bytes = 0;
          ULONG_PTR key = wake_key;
          OVERLAPPED* io = nullptr;
          // Only the interrupt posts to the port now.
          ::GetQueuedCompletionStatus(p, &bytes, &key, &io, retry_ms);
          continue;
        }
        if (!interrupted()) end.short_of = what;
        break;
      }
      tries = 0;
      ++next;
      ended(i);
    }
    if (live.empty()) continue;
    // Interrupted: the runs started are stopped, and awaited as any other.
    // TerminateProcess cannot be ignored, as SIGTERM can: nothing to kill
    // after a grace.
    if (interrupted() && !stopping) {
      stopping = true;
      for (child& c : live)
        if (!c.ended) ::TerminateProcess(c.process.get(), stopped_status);
    }
    DWORD bytes = 0;
    ULONG_PTR key = wake_key;
    OVERLAPPED* io = nullptr;
    BOOL ok = ::GetQueuedCompletionStatus(p, &bytes, &key, &io, INFINITE);
    if (key == wake_key) continue;
    auto it = std::find_if(live.begin(), live.end(),
                           [&](const child& c) { return reinterpret_cast<ULONG_PTR>(&c) == key; });
    if (it == live.end()) continue;
    child& c = *it;
    run_outcome& o = outcomes[c.index];
    if (io == &c.in_io) {
      c.writing = false;
      if (!ok || bytes < c.input.size()) o.input_unread = true;
      c.in.reset();  // all written: the run reads to the end of its input
    } else if (io == &c.err_io) {
      c.reading = false;
      if (ok) keep_report(o, std::string_view(c.buf, bytes));
      if (c.ended)
        listen_after_end(c);
      else if (ok)
        listen(c);
      else
        c.err.reset();  // the pipe's end
    } else if (!c.ended) {
      end_of(c);
      if (!c.reading && c.err) listen_after_end(c);
    }
    if (!c.ended || c.writing || c.reading) continue;
    c.err.reset();
    c.process.reset();
    // A run the interrupt stopped is not done; one that had ended well by
    // itself keeps its outcome.
    if (interrupted() && c.exit_code != 0) {
      o.status = static_cast<int>(c.exit_code);
      o.state = run_state::interrupted;
    } else {
      finish(folder(c.index), c, o);
      ended(c.index);
    }
    live.erase(it);
  }
  return end;
}

// Windows has no limit of handles to raise: a process may hold 2^24 of them,
// and a run holds four while it runs (its process, the wait on it, its two
// pipes), and three more as it starts (its console, the run's ends of its
// pipes) and its thread's, beside the sweep's own.
descriptor_room descriptors_now() {
  descriptor_room room;
  room.limit = std::size_t{1} << 24;
  DWORD held = 0;
  room.free = room.limit - (::GetProcessHandleCount(::GetCurrentProcess(), &held) ? held : 64);
  room.run = 4;
  room.start = 4;
  room.marker = 1;
  return room;
}

bool can_run(const std::string& program, std::string& err) {
  DWORD a = ::GetFileAttributesW(native(program_file(program)).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    err = reason(::GetLastError());
    return false;
  }
  if (a & FILE_ATTRIBUTE_DIRECTORY) {
    err = std::strerror(EISDIR);
    return false;
  }
  return true;
}

bool standard_error_is_terminal() {
  DWORD mode;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string program_beside(const std::string& name) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    if (self.size() > 32768) return {};
    self.resize(2 * self.size());  // cut short: a longer name
  }
  std::string path = utf8(self);
  std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1) + name + ".exe";
}

namespace {

HANDLE handle_of(std::intptr_t file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the marker keeps its handle as an integer
  return reinterpret_cast<HANDLE>(file);
}

// Is the file open at h the marker at path, in the sweep's folder? wine
// follows a POSIX symbolic link whatever the flags and shows no reparse
// point: the file's own name, at the end of any link, must be the marker's
// name in the folder the path names.
bool at_its_name(HANDLE h, const std::string& path) {
  std::wstring own = final_name(h);
  std::string_view folder = folder_part(path, path_rules::windows);
  unique_handle dir(::CreateFileW(folder.empty() ? L"." : native(folder).c_str(),
                                  FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  std::wstring where = dir ? final_name(dir.get()) : std::wstring();
  if (own.empty() || where.empty()) return true;  // a file system that cannot tell
  if (where.back() != L'\\') where += L'\\';
  return same_name(own, where + wide(std::string_view(path).substr(folder.size())));
}

}  // namespace

// ---- The sweep's folder ------------------------------------------------------------
// By names in OUT, each checked before it is used: Windows opens a file
// relative to a folder's handle only through ntdll's calls. Names are the
// plan's own, or the marker's once checked as a plan checks them.

namespace {

std::wstring in_folder(const std::string& folder, const std::string& name) {
  return native(folder) + L"\\" + wide(name);
}

entry_kind kind_of(DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return entry_kind::none;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return entry_kind::other;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? entry_kind::folder : entry_kind::file;
}

}  // namespace

sweep_folder::~sweep_folder() {
  if (file_ != -1) ::CloseHandle(handle_of(file_));
  if (lock_ != 0) ::CloseHandle(handle_of(lock_));
}

sweep_folder::opened sweep_folder::open(const std::string& path, std::string& err) {
  path_ = path;
  const std::wstring name = native(path);
  if (!::CreateDirectoryW(name.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    err = reason(::GetLastError());
    return opened::failed;
  }
  HANDLE h = ::CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = reason(::GetLastError());
    return opened::failed;
  }
  file_ = reinterpret_cast<std::intptr_t>(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    err = reason(::GetLastError());
    return opened::failed;
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return opened::not_folder;
  // One name for the folder however it is reached: its volume and its index
  // there. Another user's sweep holds a mutex this one may not open.
  char id[64];
  std::snprintf(id, sizeof id, "%08lX-%08lX%08lX",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    std::wstring mutex = std::wstring(space) + L"quelmarin-sweep-" + wide(id);
    HANDLE m = ::CreateMutexW(nullptr, FALSE, mutex.c_str());
    DWORD e = ::GetLastError();
    if (m && e == ERROR_ALREADY_EXISTS) {
      ::CloseHandle(m);
      return opened::busy;
    }
    if (m) {
      lock_ = reinterpret_cast<std::intptr_t>(m);
      break;
    }
    if (e == ERROR_ACCESS_DENIED) return opened::busy;
  }
  return opened::ok;
}

bool sweep_folder::list(const std::string& sub, std::vector<folder_entry>& entries,
                        std::string& err) const {
  entries.clear();
  std::string folder = sub.empty() ? path_ : path_ + "/" + sub;
  if (!sub.empty() && kind(sub) != entry_kind::folder) {
    err = std::strerror(ENOTDIR);
    return false;
  }
  WIN32_FIND_DATAW found;
  HANDLE h = ::FindFirstFileExW(in_folder(folder, "*").c_str(), FindExInfoBasic, &found,
                                FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND) return true;
    err = reason(e);
    return false;
  }
  do {
    std::string name = utf8(found.cFileName);
    if (name == "." || name == "..") continue;
    entries.push_back({name, kind_of(found.dwFileAttributes)});
  } while (::FindNextFileW(h, &found));
  DWORD e = ::GetLastError();
  ::FindClose(h);
  if (e != ERROR_NO_MORE_FILES) {
    err = reason(e);
    return false;
  }
  return true;
}

entry_kind sweep_folder::kind(const std::string& name) const {
  return kind_of(::GetFileAttributesW(in_folder(path_, name).c_str()));
}

sweep_folder::marker_state sweep_folder::read_marker(std::string& content, std::string& err) const {
  content.clear();
  const std::string path = path_ + "/" + marker_name;
  // A reparse point (a symbolic link, a junction) is opened itself, never
  // followed; a folder is opened too, to be told apart.
  unique_handle h(::CreateFileW(
      native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    err = reason(::GetLastError());
    return marker_state::failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info)) {
    err = "not a file, not a sweep's own";
    return marker_state::foreign;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !at_its_name(h.get(), path)) {
    err = "a symbolic link, not a sweep's own file";
    return marker_state::foreign;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    err = "a folder, not a sweep's own file";
    return marker_state::foreign;
  }
  if (info.nNumberOfLinks != 1) {
    err = "a file of " + std::to_string(info.nNumberOfLinks) +
          " names (a hard link), not a sweep's own";
    return marker_state::foreign;
  }
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
      DWORD e = ::GetLastError();
      if (e == ERROR_HANDLE_EOF) return marker_state::ok;
      err = reason(e);
      return marker_state::failed;
    }
    if (n == 0) return marker_state::ok;
    content.append(buf, n);
    if (content.size() > static_cast<std::size_t>(marker_size_limit)) {
      err = "more than a sweep's marker holds; not a sweep's own";
      return marker_state::foreign;
    }
  }
}

bool sweep_folder::replace(const std::string& name, std::string_view content,
                           std::string& err) const {
  const std::wstring target = in_folder(path_, name), temp = in_folder(path_, temporary_name(name));
  // One left by a sweep that died before its rename: the lock is this
  // sweep's, so no other is writing it.
  ::DeleteFileW(temp.c_str());
  unique_handle h(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    err = reason(::GetLastError());
    return false;
  }
  bool ok = true;
  DWORD n = 0;
  while (ok && !content.empty()) {
    ok = ::WriteFile(h.get(), content.data(),
                     static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30)), &n,
                     nullptr) &&
         n > 0;
    content.remove_prefix(ok ? n : 0);
  }
  ok = ok && ::FlushFileBuffers(h.get());
  DWORD e = ok ? ERROR_SUCCESS : ::GetLastError();
  h.reset();
  if (ok && !::MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    e = ::GetLastError();
  }
  if (!ok) {
    ::DeleteFileW(temp.c_str());
    err = reason(e);
  }
  return ok;
}

bool sweep_folder::remove_file(const std::string& name, std::string& err) const {
  if (::DeleteFileW(in_folder(path_, name).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND)
    return true;
  err = reason(::GetLastError());
  return false;
}

bool sweep_folder::remove_run_folder(const std::string& name, std::string& err) const {
  // A folder of its own, not a junction to another.
  if (kind(name) != entry_kind::folder) {
    err = std::strerror(ENOTDIR);
    return false;
  }
  const std::string folder = path_ + "/" + name;
  for (const char* f : run_file_names)
    if (!::DeleteFileW(in_folder(folder, f).c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
      err = reason(::GetLastError());
      return false;
    }
  if (::RemoveDirectoryW(in_folder(path_, name).c_str())) return true;
  err = reason(::GetLastError());
  return false;
}
