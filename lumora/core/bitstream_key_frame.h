// A frame's key flag read from its own bytes, for decoders that cannot tell before decoding
// (an installed Video for Windows codec): H.264 in start-code form and MPEG-4 part 2.
// Threading: a pure function.
#pragma once

#include <cstdint>
#include <span>

#include "lumora/core/key_frame.h"

namespace lumora {

// H.264 (FourCC H264 or X264, any case): Yes when the frame holds an IDR slice, No when it holds
// other slices only. MPEG-4 part 2 (FMP4, XVID, DIVX, DX50, MP4V, M4S2, MP4S): Yes when its
// first VOP is intra-coded, No for any other VOP. Unknown for every other FourCC and for frames
// without such a unit (parameter sets alone, a cut frame). Length-prefixed H.264 (avc1) is not
// read: its lengths can look like start codes.
KeyFrame keyFrameFromBitstream(std::uint32_t compression, std::span<const std::uint8_t> frame);

}  // namespace lumora
