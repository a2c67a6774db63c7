// Sessions on a libavcodec decoder, found from the format's FourCC through libavformat's RIFF
// table. The bytes behind the 40-byte header are the decoder's extradata. The decoder keeps
// its state from frame to frame, so inter-frame codecs decode in order; pictures lent to
// decode() share its frames (a reference each, never a copy), which it no longer writes.
// Threading: as lumora::CodecSession.
#pragma once

#include <memory>

#include "lumora/core/codec.h"
#include "lumora/core/codec_format.h"

namespace lumora {

// Null when no decoder exists for the FourCC or it does not open for this format.
std::unique_ptr<CodecSession> openDecoderSession(const StreamFormat& format);

}  // namespace lumora
