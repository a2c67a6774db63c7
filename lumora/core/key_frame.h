// What a decoder can tell about one compressed frame: whether a player can start from it.
#pragma once

namespace lumora {

// Unknown: the decoder cannot tell. Intra-only formats (JPEG, Cinepak as the stream's servers
// send it, uncompressed rows) report Unknown, and the recording takes every such frame as a key
// frame. Decoders of inter-frame formats (H.264, MPEG-4) report Yes or No.
enum class KeyFrame { Unknown, Yes, No };

}  // namespace lumora
