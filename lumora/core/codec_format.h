// The input and output format records of a codec session, checked and reduced to what a
// decoder needs. Library-neutral: every codec member starts from these.
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumora {

struct StreamFormat {
  int width = 0;
  int height = 0;               // always positive
  bool inputBottomUp = false;   // the input's biHeight is positive
  bool outputBottomUp = false;  // the output's biHeight is positive
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::vector<std::uint8_t> codecBytes;  // everything behind the 40-byte input header
};

// Nothing when either record is shorter than 40 bytes, a size is 0, negative in width or
// beyond kLargestFrameSide (bitmap_info_header.h), the output is not 24-bit uncompressed, or the
// two sizes differ.
std::optional<StreamFormat> checkFormats(std::span<const std::uint8_t> inFormat,
                                         std::span<const std::uint8_t> outFormat);

}  // namespace lumora
