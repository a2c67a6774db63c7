// The codec member for uncompressed rows (compression 0), needing no library: 8 bits with the
// palette behind the 40-byte header (as many entries as the record holds, up to 256; an index
// beyond them shows black), 16 bits 5-5-5, 24 bits BGR, 32 bits BGR and an unused byte. Input
// rows are padded to 4 bytes and stored bottom-up when the input's height is positive; the
// output is written in the output format's row order. Padding bytes of the output are left as
// they are. A frame shorter than its rows is refused; bytes behind them are ignored.
// Not covered: other bit counts, bit fields (compression 3), run-length rows.
// Threading: as lumora::Codec.
#pragma once

#include <memory>

#include "lumora/core/codec.h"

namespace lumora {

std::unique_ptr<Codec> makeUncompressedCodec();

}  // namespace lumora
