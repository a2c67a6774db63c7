// The bytes of a Windows icon file (.ico): each picture at each colour depth asked for, 4 and 8
// bits through a fixed palette (the 16 standard colours; a 6 x 6 x 6 colour cube and 40 greys),
// 24 bits as they are; the pixels less than half opaque are transparent through the mask.
#pragma once

#include <cstdint>
#include <vector>

namespace lumora {

struct RgbaPicture {
  int size = 0;                     // square: size x size
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, not premultiplied, top row first
};

// Each picture at each of `bitCounts` (4, 8 or 24), in that order: pictures outside, depths
// inside. Empty when a picture is not 1 to 255 pixels or a depth is not one of the three.
std::vector<std::uint8_t> makeIcoFile(const std::vector<RgbaPicture>& pictures,
                                      const std::vector<int>& bitCounts);

}  // namespace lumora
