/*
 * Converts a UTF-8 name through UTF-16 into the ANSI code page, then cuts it to at most
 * kLongestSentName bytes at a character boundary.
 */
#include "lumora/platform/win32/ansi_file_name.h"

#include <windows.h>

#include "lumora/core/file_transfer.h"
#include "lumora/platform/win32/wide_text.h"

namespace lumora {

std::string toAnsiFileName(std::string_view utf8Name) {
  const std::wstring wide = toWide(utf8Name);
  // An empty wide text, or one the code page cannot convert, gives an empty name.
  if (wide.empty()) return {};
  int n =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string ansi(std::size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), ansi.data(), n, nullptr, nullptr);
  // Whole characters only: a lead byte takes its trail byte with it.
  std::size_t end = 0;
  while (end < ansi.size()) {
    // A lead byte at the last allowed position, or one at the end of the buffer, would lose its
    // trail byte, so the loop stops before it.
    std::size_t length = IsDBCSLeadByteEx(CP_ACP, BYTE(ansi[end])) ? 2 : 1;
    if (end + length > kLongestSentName || end + length > ansi.size()) break;
    end += length;
  }
  ansi.resize(end);
  return ansi;
}

}  // namespace lumora
