/*
 * frameSizeOf checks the parsed header's width and height. pixelBytes and makeOutputFormat use
 * that size to fill a copy of the header for 24-bit uncompressed rows.
 */
#include "lumora/core/output_format.h"

#include "lumora/core/bitmap_info_header.h"

namespace lumora {

std::optional<FrameSize> frameSizeOf(std::span<const std::uint8_t> formatHeader) {
  auto header = parseBitmapInfoHeader(formatHeader);
  if (!header) return std::nullopt;
  const std::int32_t w = header->biWidth, h = header->biHeight;
  // The height may be negative (top-down rows) but must stay within the side limit in both
  // directions.
  if (w <= 0 || h == 0 || w > kLargestFrameSide || h > kLargestFrameSide || h < -kLargestFrameSide)
    return std::nullopt;
  return FrameSize{w, h};
}

std::size_t pixelBytes(FrameSize size) {
  // For example, width 3 gives 9 bytes a row, padded to 12; with 2 rows that is 24.
  return paddedRowBytes24(size.width) * size.rows();
}

std::vector<std::uint8_t> makeOutputFormat(std::span<const std::uint8_t> formatHeader,
                                           FrameSize size) {
  std::vector<std::uint8_t> out(formatHeader.begin(), formatHeader.end());
  writeLe16(out, kOffsetBitCount, 24);
  writeLe32(out, kOffsetCompression, 0);
  // At the largest sides this is 49152 times 16384 bytes, which still fits in 32 bits.
  writeLe32(out, kOffsetSizeImage, std::uint32_t(pixelBytes(size)));
  return out;
}

}  // namespace lumora
