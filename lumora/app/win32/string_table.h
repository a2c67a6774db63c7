// The string table of the resource script (lumora.rc): the Win32 shell's texts are the resources
// themselves, loaded by their IDs (resource.h).
#pragma once

#include <windows.h>

#include <string>

namespace lumora {

// String `id` of the program's string table; empty when the resource is missing.
inline std::wstring loadString(UINT id) {
  const wchar_t* text = nullptr;
  const int length =
      LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 && text ? std::wstring(text, std::size_t(length)) : std::wstring();
}

}  // namespace lumora
