// The codec driver that never returns from a frame (stuck_codec.cpp), as the tests install it.
#pragma once

#include <windows.h>

#include <string>

namespace lumora::testing {

inline constexpr DWORD kStuckFourcc = 'S' | 'T' << 8 | 'U' << 16 | DWORD('K') << 24;
// Set by the driver as it enters a frame's decoding.
inline constexpr wchar_t kStuckCodecEntered[] = L"LumoraTestStuckCodecEntered";

// The driver installed for this machine's programs (the Wine prefix's registry) while the
// object lives: vidc.STUK names `dllPath`.
class InstalledStuckCodec {
 public:
  explicit InstalledStuckCodec(const std::wstring& dllPath);
  ~InstalledStuckCodec();
  InstalledStuckCodec(const InstalledStuckCodec&) = delete;
  InstalledStuckCodec& operator=(const InstalledStuckCodec&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace lumora::testing
