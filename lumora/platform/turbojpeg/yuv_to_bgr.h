// Full-range (JPEG) Y, Cb, Cr planes of 4:2:0, 4:2:2 and 4:4:4 turned into BGR rows by libyuv's
// SIMD conversions. Stateless: one converter serves every thread.
#pragma once

#include "lumora/core/decoded_picture.h"

namespace lumora {

const PictureConverter& jpegYuvToBgr();

// Rows [firstRow, firstRow + rows) of such a picture as 32-bit pixels (B, G, R, 255) into the
// same rows of `out`, top row first, `stride` bytes a row: the same bytes as those rows of the
// whole picture's conversion. False for a Dib picture, rows outside the picture, or a 4:2:0
// picture cut at an odd row.
bool jpegPlaneRowsToBgra(const DecodedPicture& picture, int firstRow, int rows,
                         std::span<std::uint8_t> out, std::size_t stride);

}  // namespace lumora
