#include "zoo/platform/portal/frame_pixels.h"

namespace zoo {
namespace {

struct ByteOffsets {
  int red;
  int green;
  int blue;
};

constexpr ByteOffsets offsetsOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kBGRX:
    case PixelLayout::kBGRA:
      return {2, 1, 0};
    case PixelLayout::kRGBX:
    case PixelLayout::kRGBA:
      return {0, 1, 2};
    case PixelLayout::kXRGB:
    case PixelLayout::kARGB:
      return {1, 2, 3};
    case PixelLayout::kXBGR:
    case PixelLayout::kABGR:
      return {3, 2, 1};
  }
  return {2, 1, 0};
}

}  // namespace

bool frameIsWhole(const Frame& frame) {
  if (frame.empty() || frame.stride < frame.width * 4) return false;
  return frame.bytes.size() >=
         std::size_t(frame.stride) * std::size_t(frame.height - 1) + std::size_t(frame.width) * 4;
}

Color framePixel(const Frame& frame, int x, int y) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return kInvalidColor;
  std::size_t at = std::size_t(y) * std::size_t(frame.stride) + std::size_t(x) * 4;
  if (frame.stride < frame.width * 4 || at + 4 > frame.bytes.size()) return kInvalidColor;
  const std::uint8_t* p = frame.bytes.data() + at;
  ByteOffsets o = offsetsOf(frame.layout);
  return makeColor(p[o.red], p[o.green], p[o.blue]);
}

}  // namespace zoo
