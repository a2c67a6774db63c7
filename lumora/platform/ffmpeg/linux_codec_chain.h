// The codecs of the Linux platform set, in the order they are asked: the uncompressed member,
// then FFmpeg.
#pragma once

#include <memory>

#include "lumora/core/codec.h"

namespace lumora {

std::unique_ptr<Codec> makeCodecChain();

}  // namespace lumora
