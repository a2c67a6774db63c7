/*
 * Starts a Windows child process whose stdout and stderr go to new temporary files, which tests
 * read back while the child runs. The constructor builds one command line and hands the child
 * inheritable file handles. waitFor records the exit code, and the destructor ends any child whose
 * exit was never seen and deletes both files. closeWindows posts WM_CLOSE to the child's windows
 * of one class, and controlC raises Ctrl+C on the console. unixLineEnds and hasOnlyWindowsLineEnds
 * compare output regardless of CRLF.
 */
#include "win32_child.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "process_exit.h"

namespace tilegame::testing {
namespace {

std::string tempPath(const char* tag) {
  char folder[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // With 0 as the unique value, GetTempFileNameA creates an empty file under a new name in the
  // temp folder.
  GetTempFileNameA(folder, tag, 0, path);
  return path;
}

std::string readFile(const std::string& path) {
  // Binary mode hands \r\n to the caller unchanged.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

HANDLE inheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // CREATE_ALWAYS truncates the file tempPath created. The share flags let readFile open it while
  // the child writes, and the inheritable attribute lets the child receive the handle.
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string quoted(const std::string& arg) {
  if (arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string text(1, '"');
  text.append(arg).push_back('"');
  return text;
}

}  // namespace

Win32Child::Win32Child(const std::string& program, const std::vector<std::string>& args,
                       CtrlC ctrlC)
    : outPath_(tempPath("out")), errPath_(tempPath("err")) {
  // CreateProcessA passes lpCommandLine as the child's whole command line, so it must start with
  // the program name.
  std::string commandLine = quoted(program);
  for (const std::string& a : args) commandLine.append(1, ' ').append(quoted(a));
  HANDLE out = inheritableFile(outPath_), err = inheritableFile(errPath_);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  // A new process group starts with Ctrl+C disabled for the child. If creation fails, process_
  // stays empty and no exit code is ever recorded.
  if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     ctrlC == CtrlC::Ignored ? CREATE_NEW_PROCESS_GROUP : 0, nullptr, nullptr,
                     &startup, &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  }
  // The child holds its own inherited copies; the parent's are no longer needed.
  CloseHandle(out);
  CloseHandle(err);
}

Win32Child::~Win32Child() {
  if (process_) {
    // exitCode_ is filled only once waitFor sees the exit. Otherwise the child is ended and given
    // up to 5 s to exit, so the files can be deleted.
    if (!exitCode_) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
  }
  DeleteFileA(outPath_.c_str());
  DeleteFileA(errPath_.c_str());
}

bool Win32Child::controlC() {
  // Process group 0 means every process attached to this console, including the test itself.
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

bool Win32Child::closeWindows(const wchar_t* windowClass) {
  struct Search {
    DWORD process;
    const wchar_t* windowClass;
    int closed;
  } search{id_, windowClass, 0};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        wchar_t name[64] = {};
        GetWindowThreadProcessId(window, &owner);
        GetClassNameW(window, name, 64);
        if (owner == s.process && std::wstring(name) == s.windowClass) {
          PostMessageW(window, WM_CLOSE, 0, 0);
          ++s.closed;
        }
        // Returning TRUE keeps the enumeration going, so every matching window is sent WM_CLOSE;
        // none is waited for.
        return TRUE;
      },
      LPARAM(&search));
  return search.closed > 0;
}

std::optional<DWORD> Win32Child::waitFor(std::chrono::milliseconds timeout) {
  // waitForExit fills exitCode_, which the destructor checks.
  return testsupport::waitForExit(process_, timeout, exitCode_);
}

std::string Win32Child::stdoutBytes() const {
  return readFile(outPath_);
}
std::string Win32Child::stderrBytes() const {
  return readFile(errPath_);
}

bool Win32Child::waitForOutput(const std::string& needle, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The check comes before the deadline test, so even a zero timeout looks once. Removing CR
    // lets a needle written with \n match CRLF output.
    if (unixLineEnds(stdoutBytes()).find(needle) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Only a CR directly before an LF is dropped; for example "a\r\nb\r" becomes "a\nb\r".
std::string unixLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Also true for text holding no LF at all, including empty text.
bool hasOnlyWindowsLineEnds(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return true;
}

}  // namespace tilegame::testing
