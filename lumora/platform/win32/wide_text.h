// UTF-8 (the core's texts) to UTF-16 (every Win32 call) and back, at the edge of the program.
// Invalid UTF-8 becomes U+FFFD, as MultiByteToWideChar does.
// Threading: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);

}  // namespace lumora
