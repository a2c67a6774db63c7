// The 40-byte bitmap information header that starts every format header record, read and
// written field by field in little-endian order (never by overlaying a struct on the bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumora {

inline constexpr std::size_t kBitmapInfoHeaderSize = 40;

// Frames wider or taller than this are a format error.
inline constexpr std::int32_t kLargestFrameSide = 16384;

struct BitmapInfoHeader {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// Byte offsets of the fields that the viewer reads or rewrites.
inline constexpr std::size_t kOffsetWidth = 4;
inline constexpr std::size_t kOffsetHeight = 8;
inline constexpr std::size_t kOffsetBitCount = 14;
inline constexpr std::size_t kOffsetCompression = 16;
inline constexpr std::size_t kOffsetSizeImage = 20;

inline std::uint32_t readLe32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
inline std::uint16_t readLe16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint16_t(b[at] | b[at + 1] << 8);
}
inline void writeLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
inline void writeLe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}

// The header at the start of `bytes`, or nothing when fewer than 40 bytes are there.
inline std::optional<BitmapInfoHeader> parseBitmapInfoHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kBitmapInfoHeaderSize) return std::nullopt;
  BitmapInfoHeader h;
  h.biSize = readLe32(bytes, 0);
  h.biWidth = std::int32_t(readLe32(bytes, 4));
  h.biHeight = std::int32_t(readLe32(bytes, 8));
  h.biPlanes = readLe16(bytes, 12);
  h.biBitCount = readLe16(bytes, 14);
  h.biCompression = readLe32(bytes, 16);
  h.biSizeImage = readLe32(bytes, 20);
  h.biXPelsPerMeter = std::int32_t(readLe32(bytes, 24));
  h.biYPelsPerMeter = std::int32_t(readLe32(bytes, 28));
  h.biClrUsed = readLe32(bytes, 32);
  h.biClrImportant = readLe32(bytes, 36);
  return h;
}

inline void serializeBitmapInfoHeader(const BitmapInfoHeader& h, std::span<std::uint8_t> out) {
  writeLe32(out, 0, h.biSize);
  writeLe32(out, 4, std::uint32_t(h.biWidth));
  writeLe32(out, 8, std::uint32_t(h.biHeight));
  writeLe16(out, 12, h.biPlanes);
  writeLe16(out, 14, h.biBitCount);
  writeLe32(out, 16, h.biCompression);
  writeLe32(out, 20, h.biSizeImage);
  writeLe32(out, 24, std::uint32_t(h.biXPelsPerMeter));
  writeLe32(out, 28, std::uint32_t(h.biYPelsPerMeter));
  writeLe32(out, 32, h.biClrUsed);
  writeLe32(out, 36, h.biClrImportant);
}

// A four-character code as the header stores it: the first character in the low byte.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
  return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
         std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// Bytes of one 24-bit row padded to a multiple of 4; the caller keeps width within 16384.
constexpr std::size_t paddedRowBytes24(std::int32_t width) {
  return (std::size_t(width) * 3 + 3) & ~std::size_t(3);
}

}  // namespace lumora
