#include "lumora/platform/win32/windows_file_name.h"

#include <array>
#include <cctype>
#include <string>

namespace lumora {

// Checks the name character by character, then upper-cases the part before the first dot, with
// trailing spaces dropped, and compares it with the reserved device names.
bool isPlainWindowsFileName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32) return false;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
  }
  // The device names hold for the part before the first dot, trailing spaces ignored.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view device : kDevices)
    if (stem == device) return false;
  // COM and LPT are reserved only with one digit from 1 to 9: COM1 and lpt9.txt are refused, while
  // COM0 and COM10 pass.
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
      stem[3] <= '9')
    return false;
  return true;
}

}  // namespace lumora
