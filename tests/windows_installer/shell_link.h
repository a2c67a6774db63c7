// A shortcut (.lnk) file read from its bytes, in the Shell Link binary format: what the
// shortcut starts, with which arguments, in which folder, with which icon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::testing {

struct ShellLink {
  std::wstring target;  // the local path of the link target
  std::wstring description, relativePath, workingDirectory, arguments, iconLocation;
  int iconIndex = 0;
  std::uint32_t showCommand = 0;
};

// The shortcut in `bytes`; nothing when they are not a shell link, with the reason in `error`.
std::optional<ShellLink> parseShellLink(const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace lumora::testing
