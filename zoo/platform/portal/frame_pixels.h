// One frame of a screen stream as the bot reads it: packed 32-bit pixels in one of the byte
// orders a compositor sends, rows `stride` bytes apart. Pure: no stream library involved.
#pragma once

#include <cstdint>
#include <vector>

#include "zoo/core/color.h"

namespace zoo {

// The order of a pixel's four bytes in memory; X is a byte that carries nothing.
enum class PixelLayout { kBGRX, kBGRA, kRGBX, kRGBA, kXRGB, kARGB, kXBGR, kABGR };

struct Frame {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next, at least width * 4
  PixelLayout layout = PixelLayout::kBGRX;
  std::vector<std::uint8_t> bytes;

  bool empty() const { return width <= 0 || height <= 0; }
};

// True when `bytes` holds `height` rows of `stride` bytes with `width` pixels each.
bool frameIsWhole(const Frame& frame);

// The colour at (x, y) of the frame; kInvalidColor for a point outside it or a frame that is not
// whole. The alpha byte, where there is one, is not part of the colour.
Color framePixel(const Frame& frame, int x, int y);

}  // namespace zoo
