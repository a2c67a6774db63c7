// The name a file transfer sends, in the system's ANSI code page, the bytes that servers of the
// file protocol on Windows read: a character with no ANSI form becomes the code page's default
// character, and the name is cut to at most 99 bytes without splitting a double-byte character.
// The shell hands this to the transfer in place of the UTF-8 name; at 99 bytes or fewer the
// transfer's own cut leaves it as it is.
// Threading: any thread.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

std::string toAnsiFileName(std::string_view utf8Name);

}  // namespace lumora
