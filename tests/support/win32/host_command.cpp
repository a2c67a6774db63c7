/*
 * Runs a host shell command from a Wine process and collects its output by polling for a file. The
 * command writes to a .part file and renames it when it ends, so the file's appearance marks
 * completion.
 */
#include "host_command.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

std::wstring hostPathOf(const std::wstring& windowsPath) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  // wine_get_unix_file_name exists only in Wine's kernel32; anywhere else the lookup is null and
  // the full Windows path is returned.
  auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  wchar_t full[MAX_PATH] = {};
  GetFullPathNameW(windowsPath.c_str(), MAX_PATH, full, nullptr);
  if (!toUnix) return full;
  char* unix = toUnix(full);
  if (!unix) return full;
  std::wstring path;
  for (const char* c = unix; *c; ++c) path += wchar_t(static_cast<unsigned char>(*c));
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

std::string runOnHost(const std::wstring& command, const std::wstring& result) {
  // An old result file is deleted first so the wait below does not take it for this run's.
  DeleteFileW(result.c_str());
  const std::wstring target = hostPathOf(result);
  // With target /tmp/r the line is /bin/sh -c "cmd > '/tmp/r.part'; mv '/tmp/r.part' '/tmp/r'",
  // and the mv makes the file appear only when it is complete.
  std::wstring line = L"/bin/sh -c \"" + command + L" > '" + target + L".part'; mv '" + target +
                      L".part' '" + target + L"'\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return {};
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // 600 tries at 100 ms give about a minute; on timeout the file is missing and the read yields an
  // empty string.
  for (int i = 0; i < 600 && GetFileAttributesW(result.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(100);
  std::ifstream in(std::filesystem::path(result), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testsupport
