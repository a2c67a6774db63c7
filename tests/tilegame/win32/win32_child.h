// A child program for the Windows end-to-end tests: its standard output and error in files, on
// this program's console, ended with Ctrl+C or by closing its windows, killed when the object
// goes.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tilegame::testing {

class Win32Child {
 public:
  enum class CtrlC { Reaches, Ignored };
  // `program` is a path. A child that ignores Ctrl+C is started in a process group of its own.
  Win32Child(const std::string& program, const std::vector<std::string>& args,
             CtrlC ctrlC = CtrlC::Reaches);
  ~Win32Child();
  Win32Child(const Win32Child&) = delete;
  Win32Child& operator=(const Win32Child&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD id() const { return id_; }

  // Ctrl+C to every program on this console that takes it (this one must ignore it).
  static bool controlC();
  // Posts WM_CLOSE to the child's top-level windows of `windowClass`; false when it has none.
  bool closeWindows(const wchar_t* windowClass);
  // Waits up to `timeout` for the child to end; its exit code, or nothing on time-out.
  std::optional<DWORD> waitFor(std::chrono::milliseconds timeout);

  // What the child has written so far, bytes as written (line ends included).
  std::string stdoutBytes() const;
  std::string stderrBytes() const;
  // Polls standard output, its line ends made "\n", until `needle` appears in it.
  bool waitForOutput(const std::string& needle, std::chrono::milliseconds timeout);

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  std::optional<DWORD> exitCode_;
  std::string outPath_, errPath_;
};

// `text` with every "\r\n" made "\n".
std::string unixLineEnds(const std::string& text);
// True when every "\n" in `text` follows a "\r": the text-mode output of a console program.
bool hasOnlyWindowsLineEnds(const std::string& text);

}  // namespace tilegame::testing
