/*
 * Turns 8-bit planar YCbCr pictures into BGR or BGRA rows through libyuv's matrix conversions. A
 * caller first asks planarLayout for the layout, which also raises the full-range flag for the J
 * formats. It then asks planarConverter for the converter of that colour space and range, and
 * converts with it. The converters are function-local statics holding only a reference to one of
 * libyuv's constant tables, so the references handed out stay valid for the process.
 */
#include "lumora/platform/ffmpeg/planar_converter.h"

#include <libyuv/convert_argb.h>

#include <climits>

namespace lumora {

namespace {

// libyuv keeps inside the output for every width, unlike libswscale's fast path.
class YuvToBgr final : public PlanarConverter {
 public:
  explicit YuvToBgr(const libyuv::YuvConstants& matrix) : matrix_(matrix) {}

  // Gathers the picture's three planes and strides into a PlanarView so that decoded pictures and
  // the decoder's own frames go through the same checks in convert().
  bool toBgr(const DecodedPicture& p, std::span<std::uint8_t> out, std::size_t stride,
             bool bottomUp) const override {
    const auto& [ys, us, vs] = p.planeStrides();
    return convert(
        {p.layout(), {p.plane(0), p.plane(1), p.plane(2)}, {ys, us, vs}, p.width(), p.rows()}, out,
        stride, bottomUp);
  }

  bool convert(const PlanarView& v, std::span<std::uint8_t> out, std::size_t stride,
               bool bottomUp) const override {
    // Rejects empty pictures, strides beyond libyuv's int, rows narrower than width * 3 bytes and
    // buffers shorter than stride * rows. For example, width 100 and 50 rows with stride 300 need
    // at least 15000 bytes.
    if (v.width <= 0 || v.rows <= 0 || stride > std::size_t(INT_MAX) ||
        stride < std::size_t(v.width) * 3 || out.size() < stride * std::size_t(v.rows))
      return false;
    // libyuv writes bottom-up rows for a negative height.
    const int height = bottomUp ? -v.rows : v.rows;
    const int s = int(stride);
    const auto& [y, u, w] = v.planes;
    const auto& [ys, us, ws] = v.strides;
    // Each layout calls the libyuv routine for its chroma subsampling, and a zero return means
    // success. Dib has no planar form and fails.
    switch (v.layout) {
      case PictureLayout::Yuv420:
        return libyuv::I420ToRGB24Matrix(y, ys, u, us, w, ws, out.data(), s, &matrix_, v.width,
                                         height) == 0;
      case PictureLayout::Yuv422:
        return libyuv::I422ToRGB24Matrix(y, ys, u, us, w, ws, out.data(), s, &matrix_, v.width,
                                         height) == 0;
      case PictureLayout::Yuv444:
        return libyuv::I444ToRGB24Matrix(y, ys, u, us, w, ws, out.data(), s, &matrix_, v.width,
                                         height) == 0;
      case PictureLayout::Dib:
        return false;
    }
    return false;
  }

  // libyuv's "ARGB" is B, G, R, A in memory.
  bool toBgra(const DecodedPicture& p, std::span<std::uint8_t> out, std::size_t stride,
              bool bottomUp) const override {
    // The same checks as convert(), with 4 bytes a pixel: width 100 needs a stride of at least
    // 400.
    if (p.width() <= 0 || p.rows() <= 0 || stride > std::size_t(INT_MAX) ||
        stride < std::size_t(p.width()) * 4 || out.size() < stride * std::size_t(p.rows()))
      return false;
    const int height = bottomUp ? -p.rows() : p.rows();
    const int s = int(stride);
    const auto& [ys, us, ws] = p.planeStrides();
    const std::uint8_t *y = p.plane(0), *u = p.plane(1), *w = p.plane(2);
    switch (p.layout()) {
      case PictureLayout::Yuv420:
        return libyuv::I420ToARGBMatrix(y, ys, u, us, w, ws, out.data(), s, &matrix_, p.width(),
                                        height) == 0;
      case PictureLayout::Yuv422:
        return libyuv::I422ToARGBMatrix(y, ys, u, us, w, ws, out.data(), s, &matrix_, p.width(),
                                        height) == 0;
      case PictureLayout::Yuv444:
        return libyuv::I444ToARGBMatrix(y, ys, u, us, w, ws, out.data(), s, &matrix_, p.width(),
                                        height) == 0;
      case PictureLayout::Dib:
        return false;
    }
    return false;
  }

 private:
  const libyuv::YuvConstants& matrix_;
};

}  // namespace

// Colour spaces other than BT.709 and the two BT.2020 kinds fall back to BT.601. For example,
// AVCOL_SPC_BT709 with fullRange true gives bt709Full.
const PlanarConverter& planarConverter(AVColorSpace colorSpace, bool fullRange) {
  static const YuvToBgr bt601(libyuv::kYuvI601Constants), bt601Full(libyuv::kYuvJPEGConstants),
      bt709(libyuv::kYuvH709Constants), bt709Full(libyuv::kYuvF709Constants),
      bt2020(libyuv::kYuv2020Constants), bt2020Full(libyuv::kYuvV2020Constants);
  switch (colorSpace) {
    case AVCOL_SPC_BT709:
      return fullRange ? bt709Full : bt709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return fullRange ? bt2020Full : bt2020;
    default:
      return fullRange ? bt601Full : bt601;
  }
}

// fullRange is only ever set to true here, never cleared, so a range the caller already took from
// the stream survives for the plain formats.
PictureLayout planarLayout(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      fullRange = true;
      [[fallthrough]];
    case AV_PIX_FMT_YUV420P:
      return PictureLayout::Yuv420;
    case AV_PIX_FMT_YUVJ422P:
      fullRange = true;
      [[fallthrough]];
    case AV_PIX_FMT_YUV422P:
      return PictureLayout::Yuv422;
    case AV_PIX_FMT_YUVJ444P:
      fullRange = true;
      [[fallthrough]];
    case AV_PIX_FMT_YUV444P:
      return PictureLayout::Yuv444;
    default:
      return PictureLayout::Dib;
  }
}

}  // namespace lumora
