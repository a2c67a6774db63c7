/*
 * receive is called repeatedly, advancing through `into` until it is full; an empty span returns
 * true without receiving.
 */
#include "lumora/core/read_exactly.h"

namespace lumora {

bool readExactly(ByteStream& stream, std::span<std::uint8_t> into) {
  std::size_t missing = into.size();
  std::uint8_t* cursor = into.data();
  while (missing > 0) {
    long got = stream.receive({cursor, missing});
    // Zero is the peer closing; below zero is an error.
    if (got <= 0) return false;
    cursor += got;
    missing -= std::size_t(got);
  }
  return true;
}

}  // namespace lumora
