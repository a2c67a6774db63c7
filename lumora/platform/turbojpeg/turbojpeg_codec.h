// The codec member on TurboJPEG for Motion JPEG: every FourCC that names plain JPEG frames
// (MJPG, AVI1, jpeg, ... in any letter case). Each frame is decoded by TurboJPEG's SIMD decoder
// and colour conversion straight into the output layout: BGR rows padded to 4 bytes, bottom-up
// or top-down as the output format's height says; the padding bytes are left as they are.
// Subsampled chroma is widened by repetition (TurboJPEG's fast upsampling).
// A frame decoded with a warning (a damaged but readable picture) counts as decoded.
// Declined, for the next member of the chain: frames TurboJPEG refuses (lossless or 12-bit
// JPEG, frames damaged beyond a warning, colour spaces it cannot turn into BGR, progressive
// frames of unreasonably many scans) and frames whose size differs from the format's.
// Threading: as lumora::Codec; each session holds its own decompressor.
#pragma once

#include <memory>

#include "lumora/core/codec.h"

namespace lumora {

std::unique_ptr<Codec> makeTurboJpegCodec();

}  // namespace lumora
