// The bytes of a bitmap file: the 14-byte file header ('B' 'M', the file's size, the offset of
// the pixels), the 40-byte information header, the pixels. Depends on the standard library
// only, so the viewer and the tools can both use it.
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bmp_file {

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kInfoHeaderSize = 40;

// The whole file: the file header, the first 40 bytes of `infoHeader` (which must hold at
// least 40), then `pixels` as they are.
std::vector<std::uint8_t> fileBytes(std::span<const std::uint8_t> infoHeader,
                                    std::span<const std::uint8_t> pixels);

}  // namespace bmp_file
