// What the installer's suites share: the installer and the files it should install, a process
// started with every process it starts in turn (the uninstaller goes on in a copy of itself),
// the two install modes' places, the registry entry as the system reads it, and a clean prefix
// after each case.
#pragma once

#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumora::testing {

using namespace std::chrono_literals;

inline const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora";
inline const std::vector<std::wstring> kInstalledFiles = {
    L"Lumora.exe", L"zoo.exe", L"tilegame.exe", L"README.txt", L"uninstall.exe"};
inline const std::wstring kZooStopLine = L"按 Ctrl+C 或關閉這個視窗即可停止 zoo。";

// The installer, and the build's own copies of what it installs (README.txt as packed).
std::wstring setupExe();
std::wstring builtFile(const std::wstring& name);

// A command line run in a job object of its own, so that it is waited for, and ended, with
// every process it starts.
class ProcessTree {
 public:
  ProcessTree(const std::wstring& commandLine, const std::wstring& folder = {},
              HANDLE output = nullptr, bool hidden = false);
  ~ProcessTree();  // ends whatever still runs
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD id() const { return id_; }
  // The first process's exit status once every process of the tree has ended.
  std::optional<DWORD> waitForAll(std::chrono::milliseconds timeout);
  void end();

 private:
  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

struct InstallMode {
  const char* name;
  bool allUsers;
  HKEY root;               // of the uninstall entry
  std::wstring folder;     // the default install folder
  std::wstring menu;       // the Start-menu folder
  std::wstring documents;  // where Lumora's shortcut starts
};
InstallMode currentUserMode();
InstallMode allUsersMode();

std::wstring knownFolder(REFKNOWNFOLDERID id);
std::wstring parentOf(const std::wstring& path);
bool exists(const std::wstring& path);
// The names in a folder (none when it is not there), sorted.
std::vector<std::wstring> entriesOf(const std::wstring& folder);
bool sameFile(const std::wstring& a, const std::wstring& b);
std::wstring lower(std::wstring text);

// A value of the uninstall entry under `root` (64-bit view); nothing when it is not there or of
// another type.
std::optional<std::wstring> entryString(HKEY root, const std::wstring& value);
std::optional<DWORD> entryDword(HKEY root, const std::wstring& value);
bool entryExists(HKEY root);

// The installer run with `arguments`, waited for; its exit status (nothing when it hangs).
std::optional<DWORD> runSetup(const std::wstring& arguments);
// The entry's QuietUninstallString run as the system runs it, waited for with the copy of
// itself the uninstaller runs.
std::optional<DWORD> runQuietUninstall(HKEY root);

// Removes whatever an install left in either mode and in `extraFolders`, directly, so that a
// failed case leaves nothing to the next.
void removeEveryInstall(const std::vector<std::wstring>& extraFolders = {});

}  // namespace lumora::testing
