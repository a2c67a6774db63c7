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

}  // namespace lumora
