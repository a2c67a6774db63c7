// Format records for decode tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "lumora/core/bitmap_info_header.h"

namespace lumora::testing {

// The 24-bit uncompressed output record the viewer derives from `in`; `height` replaces the
// header's height when given (its sign picks the row order).
inline std::vector<std::uint8_t> outputFormatFor(std::span<const std::uint8_t> in,
                                                 std::int32_t height = 0) {
  // The whole record is copied, so bytes after the header, such as a palette, stay in the output
  // record; only the header fields are rewritten.
  std::vector<std::uint8_t> out(in.begin(), in.end());
  auto h = *lumora::parseBitmapInfoHeader(out);
  // A height of 0 keeps the input's height and row order.
  if (height != 0) h.biHeight = height;
  h.biBitCount = 24;
  h.biCompression = 0;
  std::int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // The image size is the padded row length times the number of rows, whatever the sign of the
  // height: width 322 with 242 rows gives 968 * 242.
  h.biSizeImage = std::uint32_t(lumora::paddedRowBytes24(h.biWidth) * std::size_t(rows));
  lumora::serializeBitmapInfoHeader(h, out);
  return out;
}

inline std::vector<std::uint8_t> headerRecord(std::int32_t width, std::int32_t height,
                                              std::uint16_t bitCount, std::uint32_t compression,
                                              std::span<const std::uint8_t> codecBytes = {}) {
  lumora::BitmapInfoHeader h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = compression;
  // The record is the fixed-size header followed directly by `codecBytes`, which carry the palette
  // in the 8-bit tests.
  std::vector<std::uint8_t> out(lumora::kBitmapInfoHeaderSize + codecBytes.size());
  lumora::serializeBitmapInfoHeader(h, out);
  std::copy(codecBytes.begin(), codecBytes.end(), out.begin() + lumora::kBitmapInfoHeaderSize);
  return out;
}

inline std::size_t outputBytes(std::int32_t width, std::int32_t height) {
  // The row count is the height without its sign, so this matches the biSizeImage that
  // outputFormatFor writes.
  return lumora::paddedRowBytes24(width) * std::size_t(height < 0 ? -height : height);
}

}  // namespace lumora::testing
