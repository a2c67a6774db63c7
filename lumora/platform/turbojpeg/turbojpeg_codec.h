// The codec member on TurboJPEG for Motion JPEG: every FourCC that names plain JPEG frames
// (MJPG, AVI1, jpeg, ... in any letter case). Each frame is decoded by TurboJPEG's SIMD decoder
// and colour conversion straight into the output layout: BGR rows padded to 4 bytes, bottom-up
// or top-down as the output format's height says; the padding bytes are left as they are.
// Subsampled chroma is widened by repetition (TurboJPEG's fast upsampling).
// A frame decoded with a warning (a damaged but readable picture) counts as decoded.
// Declined, for the next member of the chain: frames TurboJPEG refuses (lossless or 12-bit
// JPEG, frames damaged beyond a warning, colour spaces it cannot turn into BGR, progressive
// frames of unreasonably many scans) and frames whose size differs from the format's.
// YCbCr frames of 4:2:0, 4:2:2 and 4:4:4 are left as planes; when such a frame has restart
// markers at the start of MCU rows (and is large enough for it to pay), its slices are decoded
// side by side, one decompressor each, straight into their rows of the planes: the same bytes
// as the decode of the whole frame on one thread. A frame without such markers, of another
// layout, or with a slice that does not decode cleanly is decoded whole, as it always was.
// Threading: as lumora::Codec; each session holds its own decompressors. The codec's helper
// threads (one fewer than the processors this process may use, at most 7) start with the
// first frame that has slices and are joined when the codec and its last session are gone.
#pragma once

#include <memory>

#include "lumora/core/codec.h"

namespace lumora {

std::unique_ptr<Codec> makeTurboJpegCodec();

}  // namespace lumora
