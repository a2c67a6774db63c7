/*
 * Captures the primary screen through clientPixels on the desktop window and writes it as an 8-bit
 * RGB PNG with unfiltered rows and uncompressed deflate data. saveScreenPng flattens the pixels
 * into rows, stored wraps them in a zlib stream, and chunk frames each part with its length and
 * CRC.
 */
#include "screen_png.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

#include "lumora_app.h"

namespace lumora::testing {
namespace {

// Table-driven CRC-32 with the reflected polynomial PNG uses; the table is built once, on the
// first call. The crc is inverted on entry and exit, so a result passed back as `crc` continues
// the checksum over more bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out.push_back(std::uint8_t(v >> shift));
}

// The CRC covers the type and data but not the length, so `start` is taken after the length is
// written.
void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
  put32(out, std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
std::vector<std::uint8_t> stored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t at = 0;
  // A do-while gives empty input one final block of length zero. Blocks hold at most 65535 bytes,
  // so 150000 bytes give 65535, 65535 and 18930. Only the last block has the final bit set. Each
  // block header is LEN and then its ones' complement, low byte first.
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    out.push_back(at + n == raw.size() ? 1 : 0);
    out.push_back(std::uint8_t(n));
    out.push_back(std::uint8_t(n >> 8));
    out.push_back(std::uint8_t(~n));
    out.push_back(std::uint8_t(~n >> 8));
    out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes, written big-endian as the zlib trailer.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, b << 16 | a);
  return out;
}

}  // namespace

bool saveScreenPng(const std::wstring& path) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  const auto pixels = clientPixels(GetDesktopWindow(), 0, 0, width, height);
  if (pixels.empty()) return false;
  std::vector<std::uint8_t> raw;
  // Each row is one filter byte plus three bytes per pixel. For 1920x1080 that is 1080 * 5761 =
  // 6,221,880 bytes.
  raw.reserve(std::size_t(height) * (1 + 3 * std::size_t(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      // Pixels are row-major with `width` per row. Bits 16-23, 8-15 and 0-7 become the three
      // samples in that order.
      const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      raw.insert(raw.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
    }
  }
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, std::uint32_t(width));
  put32(header, std::uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", stored(raw));
  chunk(png, "IEND", {});
  return writeWholeFile(path, png);
}

}  // namespace lumora::testing
