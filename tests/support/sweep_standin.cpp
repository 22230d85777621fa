// The Windows stand-in for quelmarin in the sweep's end-to-end tests, where
// a POSIX test runs a shell script: a Windows program cannot start one.
// What it does is told by its own file's name (the test copies it to
// standin.exe, gone.exe, ...), each the script of the same name in
// tests/e2e/sweep_*_test.sh:
//   standin  the run of "0.5 1" fails with a report; the others are quelmarin's
//   swap     quelmarin's run, then the run of "0.5 1" takes STANDIN_OTHER's data file
//   gone     ends at once, its input unread
//   flood    10,000,000 bytes on standard error, then status 3
//   slow     the runs of "0.3 1.5" and "0.5 2" are quelmarin's; the others sleep 61 s
//   stubborn ignores Ctrl-C and sleeps 61 s (the script ignores SIGTERM)
//   logged   quelmarin's run
//   crowd    waits until STANDIN_CROWD_SIZE of its kind are alive at once
//            (each leaves a file in STANDIN_CROWD), then quelmarin's run
// slow, stubborn, logged and crowd append the line they read to STANDIN_LOG
// when set.
// quelmarin is QUELMARIN_EXE, given the line on a pipe of its own, with
// this program's standard output and error.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::wstring wide(const std::string& s) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

void put(DWORD which, const std::string& text) {
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

// One line of standard input, without its end.
std::string read_line() {
  std::string line;
  char c;
  DWORD n = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n == 1 && c != '\n')
    line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void log_line(const std::string& line) {
  std::string log = variable("STANDIN_LOG");
  if (log.empty()) return;
  HANDLE h = ::CreateFileW(wide(log).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string text = line + "\n";
  DWORD n = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  ::CloseHandle(h);
}

// quelmarin with the line and a line end on its standard input; its status.
int pass_on(const std::string& line) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return 125;
  ::SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  std::string input = line + "\n";
  DWORD n = 0;
  ::WriteFile(write_end, input.data(), static_cast<DWORD>(input.size()), &n, nullptr);
  ::CloseHandle(write_end);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read_end;
  si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring program = wide(variable("QUELMARIN_EXE"));
  std::wstring command = L"\"" + program + L"\"";
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &si, &pi)) {
    put(STD_ERROR_HANDLE, "stand-in: cannot run QUELMARIN_EXE\n");
    return 126;
  }
  ::CloseHandle(read_end);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(pi.hProcess, &status);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  return static_cast<int>(status);
}

std::size_t files_in(const std::string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE h = ::FindFirstFileW(wide(folder + "\\*").c_str(), &found);
  std::size_t n = 0;
  if (h == INVALID_HANDLE_VALUE) return 0;
  do n += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return n;
}

std::string own_name() {
  wchar_t path[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  if (name.size() > 4) name.resize(name.size() - 4);  // .exe
  return std::string(name.begin(), name.end());
}

}  // namespace

int main() {
  const std::string kind = own_name();
  if (kind == "gone") return 0;
  if (kind == "flood") {
    std::string piece(100000, 'x');
    for (int i = 0; i < 100; ++i) put(STD_ERROR_HANDLE, piece);
    return 3;
  }
  std::string line = read_line();
  if (kind == "standin") {
    if (line == "0.5 1") {
      put(STD_ERROR_HANDLE, "no such albedo here\n");
      return 2;
    }
    return pass_on(line);
  }
  if (kind == "swap") {
    if (int status = pass_on(line)) return status;
    if (line == "0.5 1")
      ::CopyFileW(wide(variable("STANDIN_OTHER")).c_str(), L"quelmarin.dat", FALSE);
    return 0;
  }
  log_line(line);
  if (kind == "stubborn") {
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ::Sleep(61000);
    return 0;
  }
  if (kind == "slow") {
    if (line == "0.3 1.5" || line == "0.5 2") return pass_on(line);
    ::Sleep(61000);
    return 0;
  }
  if (kind == "crowd") {
    std::string folder = variable("STANDIN_CROWD");
    std::size_t want = std::strtoul(variable("STANDIN_CROWD_SIZE").c_str(), nullptr, 10);
    std::string mine = folder + "\\" + std::to_string(::GetCurrentProcessId());
    ::CloseHandle(::CreateFileW(wide(mine).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    for (int waited = 0; files_in(folder) < want; waited += 50) {
      if (waited > 120000) {
        put(STD_ERROR_HANDLE, "stand-in: only " + std::to_string(files_in(folder)) + " of " +
                                  std::to_string(want) + " at once\n");
        return 9;
      }
      ::Sleep(50);
    }
    return pass_on(line);
  }
  return pass_on(line);  // logged
}
