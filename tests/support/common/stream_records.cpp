/*
 * Builds little-endian bytes for the viewer's stream: length-prefixed records and 40-byte format
 * headers, with helpers that join and cut byte vectors, plus a /proc reader of a process's
 * resident memory.
 */
#include "stream_records.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace testsupport {
namespace {

// Little-endian: byte i holds bits 8i to 8i+7 of v.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}

Bytes header(std::int32_t width, std::int32_t height, std::uint32_t compression, std::size_t size,
             std::uint16_t bitCount, bool marked) {
  // Made at least 40 bytes so every header field fits even when size is smaller; the resize below
  // then cuts it, so size 16 keeps only the first 16 bytes.
  Bytes out(std::max<std::size_t>(size, 40), 0);
  put32(out, 0, 40);
  put32(out, 4, std::uint32_t(width));
  put32(out, 8, std::uint32_t(height));
  put16(out, 12, 1);
  put16(out, 14, bitCount);
  put32(out, 16, compression);
  if (marked) {
    put32(out, 20, 12345);  // biSizeImage
    put32(out, 24, 2835);   // biXPelsPerMeter
    put32(out, 28, 2836);   // biYPelsPerMeter
    put32(out, 32, 7);      // biClrUsed
    put32(out, 36, 3);      // biClrImportant
    // Byte i gets the low byte of 0xA0 + i: 0xC8 at 40, wrapping to 0x00 at 96.
    for (std::size_t i = 40; i < out.size(); ++i) out[i] = std::uint8_t(0xA0 + i);
  }
  out.resize(size);
  return out;
}

}  // namespace

Bytes le32(std::uint32_t v) {
  // For example 0x01020304 gives the bytes 04 03 02 01.
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

void append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& p : parts) append(out, p);
  return out;
}

std::vector<Bytes> splitEvery(const Bytes& bytes, std::size_t size) {
  std::vector<Bytes> out;
  for (std::size_t at = 0; at < bytes.size(); at += size)
    out.emplace_back(bytes.begin() + long(at),
                     bytes.begin() + long(std::min(bytes.size(), at + size)));
  return out;
}

Bytes record(const Bytes& payload) {
  Bytes out;
  appendRecord(out, payload);
  return out;
}

void appendRecord(Bytes& to, const Bytes& payload) {
  // An empty payload gives just four zero bytes.
  append(to, le32(std::uint32_t(payload.size())));
  append(to, payload);
}

std::uint32_t fourcc(const char* c) {
  // For example "ABCD" gives 0x44434241.
  return std::uint32_t(std::uint8_t(c[0])) | std::uint32_t(std::uint8_t(c[1])) << 8 |
         std::uint32_t(std::uint8_t(c[2])) << 16 | std::uint32_t(std::uint8_t(c[3])) << 24;
}

Bytes formatHeader(std::int32_t width, std::int32_t height, std::uint32_t compression,
                   std::size_t size, std::uint16_t bitCount) {
  return header(width, height, compression, size, bitCount, false);
}

Bytes markedFormatHeader(std::int32_t width, std::int32_t height, std::uint32_t compression,
                         std::size_t size, std::uint16_t bitCount) {
  return header(width, height, compression, size, bitCount, true);
}

long residentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmRSS:  1234 kB"; only the number is extracted, and the unit is left.
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      long kib = -1;
      fields >> kib;
      return kib;
    }
  }
  // Reached when the file cannot be opened or has no VmRSS line.
  return -1;
}

}  // namespace testsupport
