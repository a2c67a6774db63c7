// Comparisons of a decoded picture (BGR rows padded to 4 bytes, bottom-up or top-down, or the
// screen's 0xRRGGBB pixels) with camserver's source picture it came from.
#pragma once

#include <cstdint>
#include <span>

#include "tools/camserver/test_pattern.h"

namespace testsupport {

struct PictureError {
  double mean = 0;        // mean absolute error over every byte of every pixel
  double worstBlock = 0;  // the largest mean absolute error of any 16 x 16 block
};

PictureError compare(const camserver::BgrPicture& source, std::span<const std::uint8_t> pixels,
                     bool bottomUp);

// The mean absolute error of screen pixels (0xRRGGBB, top-down rows of the source's width);
// 255 when there are fewer than the source has.
double screenError(const camserver::BgrPicture& source, std::span<const std::uint32_t> screen);

}  // namespace testsupport
