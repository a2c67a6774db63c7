// The reading rule: receive until exactly `into.size()` bytes are there.
#pragma once

#include <cstdint>
#include <span>

#include "lumora/core/byte_stream.h"

namespace lumora {

// False as soon as a receive reports an error or the peer closes; the bytes read are then
// worthless.
bool readExactly(ByteStream& stream, std::span<std::uint8_t> into);

}  // namespace lumora
