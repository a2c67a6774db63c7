// Full-range (JPEG) Y, Cb, Cr planes of 4:2:0, 4:2:2 and 4:4:4 turned into BGR rows by libyuv's
// SIMD conversions. Stateless: one converter serves every thread.
#pragma once

#include "lumora/core/decoded_picture.h"

namespace lumora {

const PictureConverter& jpegYuvToBgr();

}  // namespace lumora
