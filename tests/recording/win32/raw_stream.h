// Uncompressed 64 x 48 frames for the Windows recording tests (no encoder in the cross build):
// frame n is a picture every byte of which depends on n and its place, so frames differ. The
// format header has no extra bytes; rows bottom-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "lumora/core/bitmap_info_header.h"

namespace recording::testing {

inline constexpr int kRawWidth = 64;
inline constexpr int kRawHeight = 48;

inline std::vector<std::uint8_t> rawHeader() {
  std::vector<std::uint8_t> h(lumora::kBitmapInfoHeaderSize);
  lumora::BitmapInfoHeader b;
  b.biSize = 40;
  b.biWidth = kRawWidth;
  b.biHeight = kRawHeight;
  b.biPlanes = 1;
  b.biBitCount = 24;
  b.biSizeImage = kRawWidth * kRawHeight * 3;
  lumora::serializeBitmapInfoHeader(b, h);
  return h;
}

inline std::vector<std::uint8_t> rawFrame(int n) {
  std::vector<std::uint8_t> f(kRawWidth * kRawHeight * 3);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::uint8_t(i * 7 + n * 13 + (i >> 8) * n);
  return f;
}

// As ffprobe's -show_data_hash adler32 prints it.
inline std::string adler32Hex(std::span<const std::uint8_t> bytes) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(b << 16 | a));
  return hex;
}

}  // namespace recording::testing
