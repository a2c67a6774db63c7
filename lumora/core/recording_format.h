// The stream format of a recording: the format header record the server sent, as the file's
// stream format, with the fields the writers need read out of it.
// Threading: pure functions and values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumora {

struct RecordingFormat {
  std::vector<std::uint8_t> header;  // the whole record: the 40-byte header and its extra bytes
  std::uint32_t fourcc = 0;          // biCompression; 0 for uncompressed rows
  std::int32_t width = 0;
  std::int32_t height = 0;  // as sent: positive for bottom-up rows, negative for top-down
  std::uint16_t bitCount = 0;

  std::span<const std::uint8_t> extraBytes() const;
};

// Nothing when the record is shorter than 40 bytes, or its width or height is 0, negative in
// width, or beyond kLargestFrameSide.
std::optional<RecordingFormat> recordingFormat(std::span<const std::uint8_t> header);

}  // namespace lumora
