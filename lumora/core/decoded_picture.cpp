#include "lumora/core/decoded_picture.h"

#include <cstring>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {

void DecodedPicture::useDib(int pictureWidth, int pictureRows, bool rowsBottomUp) {
  width = pictureWidth;
  rows = pictureRows;
  layout = PictureLayout::Dib;
  bottomUp = rowsBottomUp;
  converter = nullptr;
  planeOwner.reset();
  planeData = {};
  bytes.resize(paddedRowBytes24(width) * std::size_t(rows));
}

bool DecodedPicture::toBgr(std::span<std::uint8_t> out, std::size_t stride,
                           bool outBottomUp) const {
  const std::size_t rowBytes = std::size_t(width) * 3;
  if (width <= 0 || rows <= 0 || stride < rowBytes || out.size() < stride * std::size_t(rows))
    return false;
  if (layout != PictureLayout::Dib)
    return converter && converter->toBgr(*this, out, stride, outBottomUp);
  const std::size_t ownStride = paddedRowBytes24(width);
  if (bytes.size() < ownStride * std::size_t(rows)) return false;
  for (std::size_t y = 0; y < std::size_t(rows); ++y) {  // y counts from the top
    const std::size_t from = bottomUp ? std::size_t(rows) - 1 - y : y;
    const std::size_t to = outBottomUp ? std::size_t(rows) - 1 - y : y;
    std::memcpy(out.data() + to * stride, bytes.data() + from * ownStride, rowBytes);
  }
  return true;
}

bool DecodedPicture::toBgra(std::span<std::uint8_t> out, std::size_t stride,
                            bool outBottomUp) const {
  const std::size_t rowBytes = std::size_t(width) * 4;
  if (width <= 0 || rows <= 0 || stride < rowBytes || out.size() < stride * std::size_t(rows))
    return false;
  if (layout != PictureLayout::Dib)
    return converter && converter->toBgra(*this, out, stride, outBottomUp);
  const std::size_t ownStride = paddedRowBytes24(width);
  if (bytes.size() < ownStride * std::size_t(rows)) return false;
  for (std::size_t y = 0; y < std::size_t(rows); ++y) {  // y counts from the top
    const std::size_t from = bottomUp ? std::size_t(rows) - 1 - y : y;
    const std::size_t to = outBottomUp ? std::size_t(rows) - 1 - y : y;
    const std::uint8_t* in = bytes.data() + from * ownStride;
    std::uint8_t* o = out.data() + to * stride;
    for (std::size_t x = 0; x < std::size_t(width); ++x, in += 3, o += 4) {
      o[0] = in[0];
      o[1] = in[1];
      o[2] = in[2];
      o[3] = 0xFF;
    }
  }
  return true;
}

}  // namespace lumora
