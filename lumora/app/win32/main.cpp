// Lumora: shows the live video of a camera server and saves snapshots of it.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "lumora/app/win32/lumora_app.h"
#include "lumora/core/command_line.h"
#include "lumora/platform/win32/wide_text.h"
#include "lumora/platform/win32/win32_platform.h"

namespace {

// Returns the arguments after the program name, converted to UTF-8; if Windows cannot split the
// command line, the list is empty.
std::vector<std::string> commandLineArguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(lumora::toUtf8(argv[i]));
  // CommandLineToArgvW allocates the array as one block, which must be freed with LocalFree.
  LocalFree(argv);
  return args;
}

// --help and --version: to the console the program was started from, else in a box.
void tell(const std::string& text, const std::wstring& caption) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // A windowed program started from a console has no standard output unless it is redirected, so
  // it borrows the parent's console.
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) out = GetStdHandle(STD_OUTPUT_HANDLE);
  }
  DWORD written = 0;
  // The UTF-8 bytes are written as they are; if nothing can be written, the text is shown in a
  // message box instead.
  if (out != nullptr && out != INVALID_HANDLE_VALUE &&
      WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr))
    return;
  MessageBoxW(nullptr, lumora::toWide(text).c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::string program = lumora::programFileName();
  const std::wstring caption = lumora::toWide(program);
  const lumora::CommandLine commandLine = lumora::parseCommandLine(commandLineArguments());
  // Help and version end the program before any window or socket is started.
  if (commandLine.action == lumora::CommandLineAction::Help) {
    tell(lumora::usageText(program), caption);
    return 0;
  }
  if (commandLine.action == lumora::CommandLineAction::Version) {
    tell(program + " " + std::string(lumora::kVersion) + "\n", caption);
    return 0;
  }

  lumora::AppServices services;
  services.commandLineText = commandLine.text;
  services.caption = caption;
  services.reconnect = commandLine.reconnect;
  services.platform = lumora::makeWin32PlatformSet();
#ifdef NDEBUG
  services.traceEnabled = false;
#else
  services.traceEnabled = true;
#endif
  lumora::CLumoraApp theApp(std::move(services));
  theApp.InitInstance();
  // The exit code is 0 whatever InitInstance returns.
  return 0;
}
