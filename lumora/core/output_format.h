// The output format derived from a format header record: the same bytes, rewritten to 24-bit
// uncompressed rows (offsets 14 to 23); rows are padded to 4 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {

// The frame size of a format header record, or nothing when it is a format error: shorter
// than 40 bytes, a width of 0 or less, a height of 0, or a side above 16384.
struct FrameSize {
  std::int32_t width;
  std::int32_t height;  // negative: rows top-down
  std::size_t rows() const { return std::size_t(height < 0 ? -std::int64_t(height) : height); }
};
std::optional<FrameSize> frameSizeOf(std::span<const std::uint8_t> formatHeader);

// Bytes of the 24-bit pixels of a frame: padded row length times the number of rows.
std::size_t pixelBytes(FrameSize size);

// A copy of `formatHeader` (at least 40 bytes) with biBitCount 24, biCompression 0 and
// biSizeImage the padded pixel size; every other byte as it was.
std::vector<std::uint8_t> makeOutputFormat(std::span<const std::uint8_t> formatHeader,
                                           FrameSize size);

}  // namespace lumora
