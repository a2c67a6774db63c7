/*
 * Converts full-range Y, Cb, Cr planes of a decoded JPEG picture into BGR rows with libyuv: 24-bit
 * rows through toBgr, and 32-bit rows through toBgra or jpegPlaneRowsToBgra. Both 32-bit paths go
 * through planesToBgra, the one switch on layout, so a band of rows converted by
 * jpegPlaneRowsToBgra gets the same bytes as those rows of a whole toBgra. jpegYuvToBgr hands
 * every caller the same stateless converter object.
 */
#include "lumora/platform/turbojpeg/yuv_to_bgr.h"

#include <libyuv/convert_argb.h>

namespace lumora {

namespace {

// Row pointers and strides of the three planes, already moved to the first row to convert.
struct PlaneRows {
  const std::uint8_t* y;
  int yStride;
  const std::uint8_t* u;
  int uStride;
  const std::uint8_t* v;
  int vStride;
};

// `height` rows from the planes' first as 32-bit pixels (libyuv's "ARGB" is B, G, R, A in
// memory); a negative height writes them bottom-up.
bool planesToBgra(PictureLayout layout, const PlaneRows& in, std::uint8_t* out, int stride,
                  int width, int height) {
  // libyuv's JPEG constants are its full-range matrix, which matches the fullRange() check the
  // callers make.
  const libyuv::YuvConstants* jpeg = &libyuv::kYuvJPEGConstants;
  switch (layout) {
    case PictureLayout::Yuv420:
      return libyuv::I420ToARGBMatrix(in.y, in.yStride, in.u, in.uStride, in.v, in.vStride, out,
                                      stride, jpeg, width, height) == 0;
    case PictureLayout::Yuv422:
      return libyuv::I422ToARGBMatrix(in.y, in.yStride, in.u, in.uStride, in.v, in.vStride, out,
                                      stride, jpeg, width, height) == 0;
    case PictureLayout::Yuv444:
      return libyuv::I444ToARGBMatrix(in.y, in.yStride, in.u, in.uStride, in.v, in.vStride, out,
                                      stride, jpeg, width, height) == 0;
    // A Dib picture has no planes, so there is nothing to convert here.
    case PictureLayout::Dib:
      return false;
  }
  // Reached only with a layout value outside the enum.
  return false;
}

class JpegYuvToBgr final : public PictureConverter {
 public:
  bool toBgr(const DecodedPicture& p, std::span<std::uint8_t> out, std::size_t stride,
             bool bottomUp) const override {
    // Refuses limited-range pictures, empty sizes, strides that do not fit libyuv's int parameter,
    // and buffers shorter than rows times stride.
    if (!p.fullRange() || p.width() <= 0 || p.rows() <= 0 || stride > std::size_t(INT32_MAX) ||
        out.size() < stride * std::size_t(p.rows()))
      return false;
    // libyuv writes bottom-up rows for a negative height.
    const int height = bottomUp ? -p.rows() : p.rows();
    const int s = int(stride);
    // Strides of the Y, Cb and Cr planes, in that order.
    const auto& [ys, us, vs] = p.planeStrides();
    switch (p.layout()) {
      case PictureLayout::Yuv420:
        // J420ToRGB24 has the JPEG matrix built in; the 4:2:2 and 4:4:4 calls are given it
        // explicitly. libyuv's RGB24 is B, G, R in memory.
        return libyuv::J420ToRGB24(p.plane(0), ys, p.plane(1), us, p.plane(2), vs, out.data(), s,
                                   p.width(), height) == 0;
      case PictureLayout::Yuv422:
        return libyuv::I422ToRGB24Matrix(p.plane(0), ys, p.plane(1), us, p.plane(2), vs, out.data(),
                                         s, &libyuv::kYuvJPEGConstants, p.width(), height) == 0;
      case PictureLayout::Yuv444:
        return libyuv::I444ToRGB24Matrix(p.plane(0), ys, p.plane(1), us, p.plane(2), vs, out.data(),
                                         s, &libyuv::kYuvJPEGConstants, p.width(), height) == 0;
      case PictureLayout::Dib:
        return false;
    }
    return false;
  }

  bool toBgra(const DecodedPicture& p, std::span<std::uint8_t> out, std::size_t stride,
              bool bottomUp) const override {
    // The same checks as toBgr, plus a row must hold width times 4 bytes.
    if (!p.fullRange() || p.width() <= 0 || p.rows() <= 0 || stride > std::size_t(INT32_MAX) ||
        stride < std::size_t(p.width()) * 4 || out.size() < stride * std::size_t(p.rows()))
      return false;
    const auto& [ys, us, vs] = p.planeStrides();
    return planesToBgra(p.layout(), {p.plane(0), ys, p.plane(1), us, p.plane(2), vs}, out.data(),
                        int(stride), p.width(), bottomUp ? -p.rows() : p.rows());
  }
};

}  // namespace

bool jpegPlaneRowsToBgra(const DecodedPicture& p, int firstRow, int rows,
                         std::span<std::uint8_t> out, std::size_t stride) {
  // The test firstRow > rows - rows avoids computing firstRow + rows. For example, with 480 rows,
  // firstRow 464 and 16 rows passes, but 32 rows fails because 464 > 448. The output must reach
  // the end of the band, so `out` is indexed as the whole picture.
  if (p.isDib() || !p.fullRange() || p.width() <= 0 || firstRow < 0 || rows <= 0 ||
      firstRow > p.rows() - rows || stride > std::size_t(INT32_MAX) ||
      stride < std::size_t(p.width()) * 4 || out.size() < stride * std::size_t(firstRow + rows))
    return false;
  // A 4:2:0 conversion takes each chroma row for a pair of picture rows.
  const bool halfHeight = p.layout() == PictureLayout::Yuv420;
  // The whole-picture conversion pairs rows 2 and 3 with chroma row 1, and rows 4 and 5 with
  // chroma row 2. A band starting at row 3 would pair rows 3 and 4 with chroma row 1, which gives
  // row 4 the wrong chroma.
  if (halfHeight && firstRow % 2 != 0) return false;
  const auto& [ys, us, vs] = p.planeStrides();
  // For example, firstRow 16 starts at chroma row 8 in 4:2:0. In 4:2:2 and 4:4:4, chroma rows
  // match picture rows.
  const int chromaRow = halfHeight ? firstRow / 2 : firstRow;
  const PlaneRows in{p.plane(0) + std::ptrdiff_t(firstRow) * ys,  ys,
                     p.plane(1) + std::ptrdiff_t(chromaRow) * us, us,
                     p.plane(2) + std::ptrdiff_t(chromaRow) * vs, vs};
  // The output pointer moves to firstRow so the band lands in its own rows. The height is
  // positive, so the band is written top-down.
  return planesToBgra(p.layout(), in, out.data() + std::size_t(firstRow) * stride, int(stride),
                      p.width(), rows);
}

const PictureConverter& jpegYuvToBgr() {
  // A function-local static is built once, even when first called from several threads.
  static const JpegYuvToBgr converter;
  return converter;
}

}  // namespace lumora
