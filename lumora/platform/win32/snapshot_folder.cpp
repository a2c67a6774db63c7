/*
 * Writes snapshot files by putting the bytes in a temporary file in the current folder and then
 * moving it over the target with MoveFileExW. fullPath reports where a name lands by putting the
 * current folder, with a trailing backslash, in front of it.
 */
#include "lumora/platform/win32/snapshot_folder.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "lumora/platform/win32/wide_text.h"
#include "lumora/platform/win32/windows_file_name.h"

namespace lumora {
namespace {

std::wstring currentFolder() {
  // A first call with size 0 returns the length needed, including the terminator. The second call
  // returns the length without it, so the resize drops the terminator.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring folder(n, L'\0');
  n = GetCurrentDirectoryW(n, folder.data());
  folder.resize(n);
  return folder;
}

bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD ask = bytes.size() > 0x40000000 ? 0x40000000 : DWORD(bytes.size());
    DWORD n = 0;
    if (!WriteFile(file, bytes.data(), ask, &n, nullptr) || n == 0) return false;
    bytes = bytes.subspan(n);
  }
  return true;
}

}  // namespace

std::string Win32SnapshotFolder::fullPath(const std::string& fileName) {
  std::wstring folder = currentFolder();
  // Without a readable current folder, the bare name is returned.
  if (folder.empty()) return fileName;
  if (folder.back() != L'\\') folder += L'\\';
  return toUtf8(folder) + fileName;
}

bool Win32SnapshotFolder::write(const std::string& fileName, std::span<const std::uint8_t> bytes) {
  if (!isPlainWindowsFileName(fileName)) return false;
  static std::atomic<unsigned> counter{0};
  const std::wstring target = toWide(fileName);
  // For example, the third write of "shot.bmp" in process 1234 uses ".shot.bmp.1234-2.tmp". The
  // process id keeps processes apart, and the atomic counter keeps threads apart.
  const std::wstring temporary = L"." + target + L"." + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(counter++) + L".tmp";
  // CREATE_NEW with no sharing means a leftover file of the same temporary name fails the write
  // instead of being reused.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = writeAll(file, bytes);
  // A failed close also counts as a failed write.
  if (!CloseHandle(file)) ok = false;
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
  if (ok && MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  // On any failure the temporary is removed and the target keeps its earlier contents.
  DeleteFileW(temporary.c_str());
  return false;
}

}  // namespace lumora
