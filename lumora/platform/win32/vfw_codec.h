// The Video for Windows codec member: the codecs installed on the machine, through the
// installable compression manager. locate() finds one with ICLocate(ICTYPE_VIDEO, 0, input,
// output, ICMODE_DECOMPRESS) and starts it with ICDecompressBegin; the session decompresses
// every frame of its format with ICDecompress into the output layout, and ends with
// ICDecompressEnd and ICClose. Codecs write inter frames over the picture they wrote before, so
// the session decodes into a picture of its own and copies it out. A 16-bit input is decoded to
// 16-bit 5-5-5 rows where a codec offers them and converted to the output layout here.
// What the codec is given always agrees with the buffers behind it, since codecs trust the
// sizes they are told: the input header's biSize is the 40 bytes of the header when the record
// claims more than it holds, its colour count is at most 256 and the table behind it is always
// there (zero-filled past the record), its biSizeImage is the length of each frame; the frame
// is given in a buffer with zero bytes behind it, for decoders that read a little ahead; the
// output header is a 40-byte uncompressed header whose biSizeImage is the length of the
// session's picture buffer.
// Cinepak decoders trust the bitstream, so a Cinepak frame reaches the codec only when
// isSafeCinepakFrame accepts it (a refused frame is a failed decompress()), and Cinepak formats
// whose sides are not multiples of 4 find no session.
// Not covered: output other than the core's 24-bit layout; formats whose sizes differ between
// input and output are refused before any codec sees them.
// Threading: as lumora::Codec.
#pragma once

#include <memory>

#include "lumora/core/codec.h"

namespace lumora {

std::unique_ptr<Codec> makeVfwCodec();

}  // namespace lumora
