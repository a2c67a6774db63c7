#include "lumora/platform/ffmpeg/dib_writer.h"

#include "lumora/core/bitmap_info_header.h"

namespace lumora {

namespace {

constexpr int kFastPathWidthMultiple = 16;

// The full-range "J" formats are the plain ones with full range; swscale wants it said so.
AVPixelFormat withoutFullRangeAlias(AVPixelFormat f, bool& fullRange) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      fullRange = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      fullRange = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return f;
  }
}

}  // namespace

bool DibWriter::write(const SourcePicture& p, std::span<std::uint8_t> pixels, bool bottomUp) {
  if (p.width <= 0 || p.height <= 0) return false;
  std::size_t stride = paddedRowBytes24(p.width);
  if (pixels.size() != stride * std::size_t(p.height)) return false;

  bool fullRange = p.range == AVCOL_RANGE_JPEG;
  AVPixelFormat format = withoutFullRangeAlias(p.format, fullRange);
  // libswscale's fast YUV to BGR path works on blocks of pixels: for widths that are not a
  // multiple of its block it writes past the end of a row's pixels (past the buffer for some
  // widths) and gets the last pixels wrong. Those widths take the exact path, which is slower.
  const int flags = p.width % kFastPathWidthMultiple == 0
                        ? SWS_BILINEAR
                        : SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT;
  sws_.reset(sws_getCachedContext(sws_.release(), p.width, p.height, format, p.width, p.height,
                                  AV_PIX_FMT_BGR24, flags, nullptr, nullptr, nullptr));
  if (!sws_) return false;
  int space = p.colorSpace == AVCOL_SPC_RGB ? SWS_CS_DEFAULT : int(p.colorSpace);
  const int* coefficients = sws_getCoefficients(space);
  // Fails harmlessly for RGB sources, whose conversion has no colour space.
  sws_setColorspaceDetails(sws_.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                           1 << 16);

  std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {int(stride), 0, 0, 0};
  if (bottomUp) {
    dst[0] = pixels.data() + stride * std::size_t(p.height - 1);
    dstStride[0] = -int(stride);
  }
  return sws_scale(sws_.get(), p.planes, p.strides, 0, p.height, dst, dstStride) == p.height;
}

}  // namespace lumora
