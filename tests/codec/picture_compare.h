// Comparisons of a decoded output buffer (BGR rows padded to 4 bytes, bottom-up or top-down)
// with the source picture it came from.
#pragma once

#include <cstdint>
#include <span>

#include "test_pattern.h"

namespace codectest {

struct PictureError {
  double mean = 0;        // mean absolute error over every byte of every pixel
  double worstBlock = 0;  // the largest mean absolute error of any 16 x 16 block
};

PictureError compare(const camserver::BgrPicture& source, std::span<const std::uint8_t> pixels,
                     bool bottomUp);

}  // namespace codectest
