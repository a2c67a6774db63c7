// The file name of a transfer, taken from its 100-byte zero-filled name field. The name comes
// from the network, so only a plain name for a file directly in the inbox is accepted.
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace camserver {

inline constexpr std::size_t kNameFieldSize = 100;

// Received files are written under this prefix first; no sender may use it.
inline constexpr std::string_view kPartialFilePrefix = ".camserver-part-";

// Not empty, not "." or "..", no '/', and not a name of a file still being received.
bool isPlainFileName(std::string_view name);

// The bytes before the field's first zero byte when they are a plain file name; nothing when
// the field has no zero byte or the name is not plain.
std::optional<std::string> fileNameFromField(std::span<const std::uint8_t, kNameFieldSize> field);

}  // namespace camserver
