/*
 * Holds one decoded picture in one of two forms: 24-bit DIB rows padded to 4 bytes in bytes_, or
 * three planes of a YUV layout. The planes lie either in bytes_ at given offsets or in memory kept
 * alive by a shared owner. useDib() and the two usePlanes() switch the form and reset whatever the
 * other form had set. toBgr() and toBgra() copy the picture out in either row order, passing
 * planar pictures to the format's converter. A screen-rows buffer can be attached and is handed
 * out for filling only while this picture alone holds it.
 */
#include "lumora/core/decoded_picture.h"

#include <algorithm>
#include <cstring>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {

namespace {

bool validPlanes(const PlaneFormat& f) {
  // Planar pictures need a converter, because toBgr() and toBgra() call it without a check. They
  // also need a positive size.
  if (f.layout == PictureLayout::Dib || !f.converter || f.width <= 0 || f.rows <= 0) return false;
  for (int i = 0; i < 3; ++i)
    if (f.stride[std::size_t(i)] <= 0 ||
        std::size_t(f.stride[std::size_t(i)]) < planeWidth(f.layout, i, f.width))
      return false;
  return true;
}

}  // namespace

std::size_t planeRows(PictureLayout layout, int i, int rows) {
  if (rows <= 0) return 0;
  // Only the chroma planes of Yuv420 halve the rows, rounding up: 5 rows give 3.
  return i > 0 && layout == PictureLayout::Yuv420 ? (std::size_t(rows) + 1) / 2 : std::size_t(rows);
}

std::size_t planeWidth(PictureLayout layout, int i, int width) {
  if (width <= 0) return 0;
  // Yuv420 and Yuv422 halve the chroma width, rounding up; other layouts keep the full width.
  const bool half = i > 0 && (layout == PictureLayout::Yuv420 || layout == PictureLayout::Yuv422);
  return half ? (std::size_t(width) + 1) / 2 : std::size_t(width);
}

void DecodedPicture::useDib(int width, int rows, bool bottomUp) {
  // Negative sizes clamp to 0, which leaves the buffer empty.
  width_ = std::max(width, 0);
  rows_ = std::max(rows, 0);
  layout_ = PictureLayout::Dib;
  bottomUp_ = bottomUp;
  format_ = {};
  offset_ = {};
  // Dropping the owner releases any planes borrowed from a decoder.
  owner_.reset();
  shared_ = {};
  // The screen rows stay attached but count as unfilled for the new picture.
  screenRowsFilled_ = false;
  bytes_.resize(paddedRowBytes24(width_) * std::size_t(rows_));
}

bool DecodedPicture::usePlanes(const PlaneFormat& format,
                               const std::array<std::size_t, 3>& offsets) {
  if (!validPlanes(format)) return false;
  // end is the furthest byte any plane reaches. For Yuv420 640x480 with strides 640, 320, 320 and
  // offsets 0, 307200, 384000, it is 460800.
  std::size_t end = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t size =
        std::size_t(format.stride[std::size_t(i)]) * planeRows(format.layout, i, format.rows);
    end = std::max(end, offsets[std::size_t(i)] + size);
  }
  // The buffer only grows here, never shrinks.
  if (bytes_.size() < end) bytes_.resize(end);
  width_ = format.width;
  rows_ = format.rows;
  layout_ = format.layout;
  format_ = format;
  offset_ = offsets;
  owner_.reset();
  shared_ = {};
  screenRowsFilled_ = false;
  return true;
}

bool DecodedPicture::usePlanes(const PlaneFormat& format, std::shared_ptr<const void> owner,
                               const std::array<const std::uint8_t*, 3>& planes) {
  // Borrowed planes need an owner and three pointers; bytes_ is left untouched.
  if (!validPlanes(format) || !owner || !planes[0] || !planes[1] || !planes[2]) return false;
  width_ = format.width;
  rows_ = format.rows;
  layout_ = format.layout;
  format_ = format;
  offset_ = {};
  owner_ = std::move(owner);
  shared_ = planes;
  screenRowsFilled_ = false;
  return true;
}

void DecodedPicture::setScreenRows(std::shared_ptr<ScreenRows> rows) {
  screenRows_ = std::move(rows);
  screenRowsFilled_ = false;
}

// A count of 1 cannot rise behind this check: a painter takes its share of the rows only from a
// picture it is painting, which nobody decodes into.
ScreenRows* DecodedPicture::screenRowsToFill() const {
  // A use count above 1 means a painter still shares these rows. The rows must also match the
  // picture's size, with a stride of at least 4 bytes a pixel and a buffer covering stride times
  // rows.
  if (!screenRows_ || screenRows_.use_count() != 1 || screenRows_->width() != width_ ||
      screenRows_->rows() != rows_ || screenRows_->stride() < std::size_t(width_) * 4 ||
      screenRows_->bytes().size() < screenRows_->stride() * std::size_t(rows_))
    return nullptr;
  return screenRows_.get();
}

const std::uint8_t* DecodedPicture::plane(int i) const {
  if (isDib() || i < 0 || i > 2) return nullptr;
  // Borrowed planes come from shared_, and own planes from bytes_ at their offsets.
  return owner_ ? shared_[std::size_t(i)] : bytes_.data() + offset_[std::size_t(i)];
}

std::uint8_t* DecodedPicture::writablePlane(int i) {
  // Borrowed planes are refused here, so they are never written.
  if (isDib() || owner_ || i < 0 || i > 2) return nullptr;
  return bytes_.data() + offset_[std::size_t(i)];
}

bool DecodedPicture::toBgr(std::span<std::uint8_t> out, std::size_t stride,
                           bool outBottomUp) const {
  const std::size_t rowBytes = std::size_t(width_) * 3;
  // out must hold a full stride for every row; width 3, 2 rows and stride 12 need 24 bytes.
  if (width_ <= 0 || rows_ <= 0 || stride < rowBytes || out.size() < stride * std::size_t(rows_))
    return false;
  if (!isDib()) return format_.converter->toBgr(*this, out, stride, outBottomUp);
  // Own rows are padded to 4 bytes: a width of 3 gives 9 bytes padded to 12.
  const std::size_t ownStride = paddedRowBytes24(width_);
  for (std::size_t y = 0; y < std::size_t(rows_); ++y) {  // y counts from the top
    // From a bottom-up source of 480 rows, the top row (y = 0) is read from stored row 479.
    const std::size_t from = bottomUp_ ? std::size_t(rows_) - 1 - y : y;
    const std::size_t to = outBottomUp ? std::size_t(rows_) - 1 - y : y;
    // Only rowBytes are copied, so any padding in out keeps what it held.
    std::memcpy(out.data() + to * stride, bytes_.data() + from * ownStride, rowBytes);
  }
  return true;
}

bool DecodedPicture::toBgra(std::span<std::uint8_t> out, std::size_t stride,
                            bool outBottomUp) const {
  const std::size_t rowBytes = std::size_t(width_) * 4;
  if (width_ <= 0 || rows_ <= 0 || stride < rowBytes || out.size() < stride * std::size_t(rows_))
    return false;
  if (!isDib()) return format_.converter->toBgra(*this, out, stride, outBottomUp);
  const std::size_t ownStride = paddedRowBytes24(width_);
  for (std::size_t y = 0; y < std::size_t(rows_); ++y) {  // y counts from the top
    const std::size_t from = bottomUp_ ? std::size_t(rows_) - 1 - y : y;
    const std::size_t to = outBottomUp ? std::size_t(rows_) - 1 - y : y;
    const std::uint8_t* in = bytes_.data() + from * ownStride;
    std::uint8_t* o = out.data() + to * stride;
    for (std::size_t x = 0; x < std::size_t(width_); ++x, in += 3, o += 4) {
      o[0] = in[0];
      o[1] = in[1];
      o[2] = in[2];
      // The fourth byte is always 0xFF, an opaque alpha.
      o[3] = 0xFF;
    }
  }
  return true;
}

}  // namespace lumora
