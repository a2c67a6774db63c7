/*
 * Turns a format header record into a RecordingFormat, keeping all its bytes and reading
 * compression, size and bit depth from the bitmap header. Width must be positive; height may be
 * negative.
 */
#include "lumora/core/recording_format.h"

#include <cstdlib>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {

std::span<const std::uint8_t> RecordingFormat::extraBytes() const {
  // Holds only for values built by recordingFormat, whose header is at least the 40-byte bitmap
  // header.
  return std::span<const std::uint8_t>(header).subspan(kBitmapInfoHeaderSize);
}

std::optional<RecordingFormat> recordingFormat(std::span<const std::uint8_t> header) {
  auto h = parseBitmapInfoHeader(header);
  if (!h || h->biWidth <= 0 || h->biHeight == 0 || h->biWidth > kLargestFrameSide ||
      h->biHeight < -kLargestFrameSide || h->biHeight > kLargestFrameSide)
    return std::nullopt;
  RecordingFormat f;
  f.header.assign(header.begin(), header.end());
  f.fourcc = h->biCompression;
  f.width = h->biWidth;
  f.height = h->biHeight;
  f.bitCount = h->biBitCount;
  return f;
}

}  // namespace lumora
