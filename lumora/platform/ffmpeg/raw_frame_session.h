// Sessions for uncompressed rows (compression 0): 8 bits with the palette behind the header,
// 16 bits 5-5-5, 24 bits BGR, 32 bits BGR and an unused byte. Rows are padded to 4 bytes and
// stored bottom-up when the input's height is positive.
// Threading: as lumora::CodecSession.
#pragma once

#include <memory>

#include "lumora/core/codec.h"
#include "stream_format.h"

namespace lumora::ffmpeg {

// Null for a bit count without a layout here, or 8 bits without any palette entry.
std::unique_ptr<CodecSession> openRawFrameSession(const StreamFormat& format);

}  // namespace lumora::ffmpeg
