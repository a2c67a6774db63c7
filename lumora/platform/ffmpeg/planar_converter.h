// Converters of FFmpeg's planar YCbCr pictures to BGR, one for each colour matrix and range,
// for pictures copied into a DecodedPicture and for the decoder's own frames alike.
// Threading: stateless, callable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "lumora/core/decoded_picture.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace lumora {

struct PlanarView {
  PictureLayout layout;
  std::array<const std::uint8_t*, 3> planes;
  std::array<int, 3> strides;
  int width;
  int rows;
};

class PlanarConverter : public PictureConverter {
 public:
  // Writes the view's pixels as BGR rows of `stride` bytes into `out`, top row first or, with
  // `bottomUp`, last; nothing outside width * 3 bytes of each row. False when it cannot.
  virtual bool convert(const PlanarView& view, std::span<std::uint8_t> out, std::size_t stride,
                       bool bottomUp) const = 0;
};

// The converter for pictures of this colour space (BT.601 when unspecified) and range.
const PlanarConverter& planarConverter(AVColorSpace colorSpace, bool fullRange);

// The layout of an 8-bit YCbCr pixel format of 4:2:0, 4:2:2 or 4:4:4 (Dib for any other), and
// whether the format itself says full range.
PictureLayout planarLayout(AVPixelFormat format, bool& fullRange);

}  // namespace lumora
