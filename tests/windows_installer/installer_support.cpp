/*
 * Runs the installer and its uninstaller as whole process trees and reads back what they leave:
 * files, each install mode's places, and the uninstall entry's values. ProcessTree puts each
 * command in a job object whose processes are killed when the job closes, so waitForAll waits
 * until none of them is left and end stops them all. runSetup and runQuietUninstall build on it
 * with a 90-second wait. The modes' places come from known folders at each call, and
 * removeEveryInstall deletes both modes' entries and folders so every case starts from an empty
 * prefix.
 */
#include "installer_support.h"

#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "linux_camserver.h"
#include "lumora_app.h"

namespace lumora::testing {

std::wstring setupExe() {
  return windowsPathOf(SETUP_EXE);
}

std::wstring builtFile(const std::wstring& name) {
  // README.txt comes from its own build path; every other name is looked up in the binaries
  // folder.
  if (name == L"README.txt") return windowsPathOf(README_TXT);
  return windowsPathOf(BIN_DIR) + L"\\" + name;
}

ProcessTree::ProcessTree(const std::wstring& commandLine, const std::wstring& folder, HANDLE output,
                         bool hidden) {
  // WineStartsItsDesktopFromTheFirstWindow: the first process of a Wine server that shows a
  // window starts Wine's desktop process, which would then be in the job and never end; this
  // process starts it first.
  static const bool desktopStarted = GetDesktopWindow() != nullptr;
  (void)desktopStarted;
  // If the job cannot be made, process_ stays null and started() reports false.
  job_ = CreateJobObjectW(nullptr, nullptr);
  if (!job_) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  if (hidden) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  std::wstring line = commandLine;
  PROCESS_INFORMATION info{};
  // Started suspended so that it is in the job before it can start children of its own. Handles
  // are inherited only when output is given, and CREATE_NO_WINDOW then keeps a console window from
  // opening.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != nullptr,
                      CREATE_SUSPENDED | (output ? CREATE_NO_WINDOW : 0), nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info))
    return;
  AssignProcessToJobObject(job_, info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
}

ProcessTree::~ProcessTree() {
  // Processes still running are terminated before the handles close.
  end();
  if (process_) CloseHandle(process_);
  if (job_) CloseHandle(job_);
}

std::optional<DWORD> ProcessTree::waitForAll(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  // Both the job's active count must be zero and the first process signalled: the uninstaller's
  // first process can end while its copy still runs, so the first process alone is not enough.
  const bool ended = eventually(
      [&] {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        return QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting,
                                         sizeof accounting, nullptr) &&
               accounting.ActiveProcesses == 0 && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
      },
      timeout);
  // On timeout nothing is returned and the processes keep running until end or the destructor.
  if (!ended) return std::nullopt;
  DWORD status = 0;
  GetExitCodeProcess(process_, &status);
  return status;
}

void ProcessTree::end() {
  if (!job_) return;
  // Every process left ends with status 99; the wait, at most 5 seconds, also stops if the job can
  // no longer be queried.
  TerminateJobObject(job_, 99);
  eventually(
      [&] {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        return !QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting,
                                          sizeof accounting, nullptr) ||
               accounting.ActiveProcesses == 0;
      },
      5s);
}

std::wstring knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring out;
  // On failure the result is empty; CoTaskMemFree accepts a null pointer.
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) out = path;
  CoTaskMemFree(path);
  return out;
}

namespace {

// An install mode's places: the install and its Start-menu folder are named Lumora, under
// `programs` and under the known folder `menus`.
InstallMode modeUnder(const char* name, bool allUsers, HKEY root, const std::wstring& programs,
                      REFKNOWNFOLDERID menus, REFKNOWNFOLDERID documents) {
  return {name,
          allUsers,
          root,
          programs + L"\\Lumora",
          knownFolder(menus) + L"\\Lumora",
          knownFolder(documents)};
}

}  // namespace

InstallMode currentUserMode() {
  return modeUnder("CurrentUser", false, HKEY_CURRENT_USER,
                   knownFolder(FOLDERID_LocalAppData) + L"\\Programs", FOLDERID_Programs,
                   FOLDERID_Documents);
}

InstallMode allUsersMode() {
  return modeUnder("AllUsers", true, HKEY_LOCAL_MACHINE, knownFolder(FOLDERID_ProgramFiles),
                   FOLDERID_CommonPrograms, FOLDERID_PublicDocuments);
}

std::wstring parentOf(const std::wstring& path) {
  // "C:\\a\\b" gives "C:\\a"; with no backslash find_last_of gives npos and the whole path is
  // returned.
  return path.substr(0, path.find_last_of(L'\\'));
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> entriesOf(const std::wstring& folder) {
  std::vector<std::wstring> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().wstring());
  std::sort(names.begin(), names.end());
  return names;
}

bool sameFile(const std::wstring& a, const std::wstring& b) {
  const auto bytes = readWholeFile(a);
  // Two missing or empty files are not counted as the same.
  return !bytes.empty() && bytes == readWholeFile(b);
}

std::wstring lower(std::wstring text) {
  CharLowerBuffW(text.data(), DWORD(text.size()));
  return text;
}

namespace {

std::optional<std::vector<BYTE>> entryValue(HKEY root, const std::wstring& value, DWORD type) {
  DWORD size = 0, found = 0;
  // Its size first (`data` null), then its bytes.
  const auto read = [&](BYTE* data) {
    const DWORD flags = RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY | RRF_NOEXPAND;
    return RegGetValueW(root, kUninstallKey.c_str(), value.c_str(), flags, &found, data, &size) ==
           ERROR_SUCCESS;
  };
  // The first call gets only the size and the type, so a value of another type is rejected before
  // its bytes are read.
  if (!read(nullptr) || found != type) return std::nullopt;
  std::vector<BYTE> data(size);
  if (!read(data.data())) return std::nullopt;
  // The second call stores in size the bytes it actually wrote.
  data.resize(size);
  return data;
}

}  // namespace

std::optional<std::wstring> entryString(HKEY root, const std::wstring& value) {
  auto data = entryValue(root, value, REG_SZ);
  if (!data) return std::nullopt;
  // REG_SZ data is UTF-16, two bytes per character; trailing nulls are dropped, so 14 bytes of
  // "Lumora" and its null give 6 characters.
  std::wstring text(reinterpret_cast<const wchar_t*>(data->data()), data->size() / 2);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::optional<DWORD> entryDword(HKEY root, const std::wstring& value) {
  auto data = entryValue(root, value, REG_DWORD);
  // A REG_DWORD value is taken only when it is exactly 4 bytes.
  if (!data || data->size() != 4) return std::nullopt;
  DWORD v = 0;
  std::copy(data->begin(), data->end(), reinterpret_cast<BYTE*>(&v));
  return v;
}

bool entryExists(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kUninstallKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::optional<DWORD> runSetup(const std::wstring& arguments) {
  ProcessTree setup(L"\"" + setupExe() + L"\" " + arguments);
  if (!setup.started()) return std::nullopt;
  return setup.waitForAll(90s);
}

std::optional<DWORD> runQuietUninstall(HKEY root) {
  const auto command = entryString(root, L"QuietUninstallString");
  if (!command) return std::nullopt;
  ProcessTree uninstall(*command);
  if (!uninstall.started()) return std::nullopt;
  return uninstall.waitForAll(90s);
}

void removeEveryInstall(const std::vector<std::wstring>& extraFolders) {
  std::vector<std::wstring> folders = extraFolders;
  for (const InstallMode& mode : {currentUserMode(), allUsersMode()}) {
    // Failures are ignored here and in remove_all, so a place already gone is simply skipped.
    RegDeleteKeyExW(mode.root, kUninstallKey.c_str(), KEY_WOW64_64KEY, 0);
    folders.push_back(mode.folder);
    folders.push_back(mode.menu);
  }
  for (const std::wstring& folder : folders) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(folder), ec);
  }
}

}  // namespace lumora::testing
