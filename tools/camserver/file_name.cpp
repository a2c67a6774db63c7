/*
 * Refuses names that could reach outside the inbox or clash with partial files. A field with no
 * zero byte is refused rather than cut, so a name has at most 99 bytes.
 */
#include "tools/camserver/file_name.h"

#include <algorithm>

namespace camserver {

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         !name.starts_with(kPartialFilePrefix);
}

std::optional<std::string> fileNameFromField(std::span<const std::uint8_t, kNameFieldSize> field) {
  auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
  if (zero == field.end()) return std::nullopt;
  std::string name(field.begin(), zero);
  if (!isPlainFileName(name)) return std::nullopt;
  return name;
}

}  // namespace camserver
