// Whether a Cinepak (cvid) frame can be handed to a Video for Windows Cinepak decoder safely.
// Those decoders trust the bitstream: they neither bound their reads by the frame's length nor
// their writes by the picture's rows, and a chunk of size 0 makes them read on without end. The
// check walks the frame as such a decoder does (a 10-byte frame header, at most 31 strips of a
// 12-byte header and chunks, 16-bit sizes, strip heights added up, 4 x 4 blocks in rows of
// 4 pixels) and accepts it only when every read stays inside the frame and inside its strip and
// chunk, no codebook gets more than 256 entries, and no block lies below the picture's last row.
// Pictures whose sides are not multiples of 4 are refused: the decoders write whole blocks.
// Threading: a pure function.
#pragma once

#include <cstdint>
#include <span>

namespace lumora {

bool isSafeCinepakFrame(std::span<const std::uint8_t> frame, int width, int rows);

}  // namespace lumora
