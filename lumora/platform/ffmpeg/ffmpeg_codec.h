// The codec member on FFmpeg: libavcodec decoders located by the format's FourCC through
// libavformat's RIFF table (MJPG, H264, XVID, DIVX, FMP4, MP4V, YUY2, ...). decompress() writes
// every picture straight into the caller's buffer as BGR rows padded to 4 bytes, bottom-up or
// top-down as the output format's height says: 8-bit YCbCr of 4:2:0, 4:2:2 and 4:4:4 through
// libyuv, other pixel formats through libswscale. decode() leaves those YCbCr pictures in the
// decoder's own planes, shared with the lent picture rather than copied into it, converted by
// libyuv only where they are seen.
// Bit-field rows (compression 3) go to libavcodec's raw decoder, which assumes the usual masks.
// Not covered: uncompressed rows (compression 0: the uncompressed member's), pictures whose
// decoded size differs from the header (the frame fails), B-frame reordering (decoders run in
// low-delay mode: one frame in, one picture out).
// Decoding is single-threaded: frame threads would hold pictures back by a frame each.
// Making the codec silences FFmpeg's process-wide log (its MJPEG decoder reports a frame without
// picture data as a fatal error): bad frames are reported through decompress() results, not as
// library log lines.
// Threading: as lumora::Codec says; the codec and its sessions belong to one thread.
#pragma once

#include <memory>

#include "lumora/core/codec.h"

namespace lumora {

std::unique_ptr<Codec> makeFfmpegCodec();

}  // namespace lumora
