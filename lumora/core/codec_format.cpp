/*
 * Parses both 40-byte headers and rejects sizes out of range, any output other than 24-bit
 * uncompressed, and sizes that differ. It then gathers the input's size, bit count, compression
 * and codec bytes into a StreamFormat, keeping each record's row order as a flag.
 */
#include "lumora/core/codec_format.h"

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/output_format.h"

namespace lumora {

namespace {

bool sizeInRange(std::int32_t width, std::int32_t height) {
  // The height may be negative, for top-down rows, but not zero; the width must be positive. For
  // example -480 passes, while 0 and 16385 fail.
  return width > 0 && width <= kLargestFrameSide && height != 0 && height >= -kLargestFrameSide &&
         height <= kLargestFrameSide;
}

}  // namespace

std::optional<StreamFormat> checkFormats(std::span<const std::uint8_t> inFormat,
                                         std::span<const std::uint8_t> outFormat) {
  auto in = parseBitmapInfoHeader(inFormat);
  auto out = parseBitmapInfoHeader(outFormat);
  if (!in || !out) return std::nullopt;
  if (!sizeInRange(in->biWidth, in->biHeight) || !sizeInRange(out->biWidth, out->biHeight))
    return std::nullopt;
  if (out->biBitCount != 24 || out->biCompression != 0) return std::nullopt;
  // The sign gives only the row order, so an input of 640 by -480 matches an output of 640 by 480.
  std::int32_t inHeight = in->biHeight < 0 ? -in->biHeight : in->biHeight;
  std::int32_t outHeight = out->biHeight < 0 ? -out->biHeight : out->biHeight;
  if (in->biWidth != out->biWidth || inHeight != outHeight) return std::nullopt;

  StreamFormat f;
  f.width = in->biWidth;
  f.height = inHeight;
  f.inputBottomUp = in->biHeight > 0;
  f.outputBottomUp = out->biHeight > 0;
  f.bitCount = in->biBitCount;
  f.compression = in->biCompression;
  // inFormat holds at least 40 bytes here, so a bare header leaves codecBytes empty.
  f.codecBytes.assign(inFormat.begin() + kBitmapInfoHeaderSize, inFormat.end());
  return f;
}

}  // namespace lumora
