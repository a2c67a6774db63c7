/*
 * Registers `dllPath` as the vidc.STUK driver under the machine's Drivers32 key when constructed,
 * and deletes that value when destroyed; ok() is true only when the value was written.
 */
#include "stuck_codec.h"

namespace lumora::testing {

namespace {
constexpr wchar_t kDrivers[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
constexpr wchar_t kName[] = L"vidc.STUK";
}  // namespace

InstalledStuckCodec::InstalledStuckCodec(const std::wstring& dllPath) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDrivers, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  // The size counts the terminating null: a 10-character path is 22 bytes.
  ok_ = RegSetValueExW(key, kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(dllPath.c_str()),
                       DWORD((dllPath.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
}

InstalledStuckCodec::~InstalledStuckCodec() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivers, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, kName);
  RegCloseKey(key);
}

}  // namespace lumora::testing
