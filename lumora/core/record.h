// One record's payload: a heap buffer of exactly the record's length.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace lumora {

struct Payload {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t size = 0;

  std::span<const std::uint8_t> view() const { return {bytes.get(), size}; }
  std::span<std::uint8_t> view() { return {bytes.get(), size}; }

  // An uninitialised buffer of `size` bytes, or an empty payload when it cannot be allocated.
  static Payload allocate(std::uint32_t size) {
    Payload p;
    p.bytes.reset(new (std::nothrow) std::uint8_t[size]);
    if (p.bytes) p.size = size;
    return p;
  }
};

// A record of at most this many bytes is a format header; a longer one is a frame.
inline constexpr std::uint32_t kLargestFormatHeader = 499;
// Longer records are refused as a format error.
inline constexpr std::uint32_t kLargestRecord = 64u * 1024 * 1024;
// Records of this length or more draw a debug diagnostic.
inline constexpr std::uint32_t kUnusualRecord = 1000000;

}  // namespace lumora
