// The codecs of the Linux platform set, in the order they are asked: the uncompressed member,
// TurboJPEG for Motion JPEG, then FFmpeg (which also takes the JPEG frames TurboJPEG declines).
#pragma once

#include <memory>

#include "lumora/core/codec.h"

namespace lumora {

std::unique_ptr<Codec> makeCodecChain();

}  // namespace lumora
