// Decoding of compressed frames into the viewer's 24-bit output layout.
// Threading: located and destroyed on the receive thread; a session is used by one thread at a
// time (the receive thread, or one decode worker of its own) and never shared.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "lumora/core/decoded_picture.h"
#include "lumora/core/key_frame.h"

namespace lumora {

// One open decoder for one input format. Inter-frame codecs keep state from frame to frame,
// so one session decodes every frame of its format, in order.
class CodecSession {
 public:
  virtual ~CodecSession() = default;
  // Decodes one compressed frame into `pixels`, laid out as the output format describes it:
  // BGR, 3 bytes a pixel, each row padded to a multiple of 4 bytes, rows bottom-up when
  // biHeight is positive and top-down when it is negative. `pixels` holds exactly
  // paddedRowBytes24(width) * |height| bytes. Returns false when the frame could not be
  // decoded; `pixels` may then be partly written (the caller clears it).
  virtual bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) = 0;
  // Decodes one frame into `picture`, which the caller has made a Dib picture of the output
  // format's size and row order. A decoder may leave it in another layout (planes that are
  // converted only where the picture is seen), or decompress into its Dib bytes.
  // False as for decompress(); the picture's layout and bytes are then undefined.
  virtual bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) = 0;
  // Decodes one frame whose picture nobody will see (the host still has an earlier one to
  // paint, a later frame is arriving, and no snapshot waits), so that inter-frame state stays
  // current. `scratch` is made as for decode() and may be written; a decoder that keeps its own
  // picture leaves it alone and skips copying out, one without state between frames need not
  // decode at all. False as for decompress(). Every session says what it does here.
  virtual bool decodeUnseen(std::span<const std::uint8_t> frame, DecodedPicture& scratch) = 0;
  // True when a frame's picture may depend on earlier frames (inter-frame codecs, decoders
  // that keep the previous picture): such a session decodes every frame, in order, on one
  // thread. False only when any frame decodes alike in any session of the same format, so that
  // frames may be decoded side by side, each by a session of its own. Every session says which;
  // one that cannot tell says true. May locate what the answer needs.
  virtual bool keepsStateBetweenFrames() = 0;
  // Whether a player can start at this frame, from its bytes alone, before it is decoded (it
  // may not decode at all): Yes or No where the format and the decoder tell, Unknown where they
  // do not (intra-only formats). Asked once for every frame received, in stream order, before
  // the frame is decoded; keeps no state that decoding depends on.
  virtual KeyFrame keyFrame(std::span<const std::uint8_t> frame) = 0;
  // True when this session decodes `frame` on several threads itself (a JPEG frame's
  // restart-marker slices): the display then keeps the stream on one thread, so that the two
  // ways of sharing out the work do not both take the processors. False unless a session says.
  virtual bool slicesFrame(std::span<const std::uint8_t> /*frame*/) { return false; }
};

class Codec {
 public:
  virtual ~Codec() = default;
  // A session for `inFormat` (the whole format header record: the 40-byte header and any
  // codec bytes behind it) producing `outFormat` (the derived 24-bit uncompressed header of the
  // same length); null when no decoder takes that input and output.
  virtual std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                               std::span<const std::uint8_t> outFormat) = 0;
};

}  // namespace lumora
