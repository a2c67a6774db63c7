// A codec made of members asked in turn: the first member that offers a session for a format
// serves it. A member's session may decline a single frame (decompress() false); the chain then
// gives that frame to the next member that takes the format, so a fast decoder can leave its
// rare cases to a general one. A fallback session is opened the first time it is needed and kept
// for the following frames of the format.
// The chain writes no trace line: a frame no member decodes is one failed decompress() for the
// caller, as with a single codec.
// Threading: as lumora::Codec; sessions must not outlive the chain that made them.
#pragma once

#include <memory>
#include <vector>

#include "lumora/core/codec.h"

namespace lumora {

class CodecChain final : public Codec {
 public:
  // Members in the order they are asked; null members are left out.
  explicit CodecChain(std::vector<std::unique_ptr<Codec>> members);

  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                       std::span<const std::uint8_t> outFormat) override;

 private:
  std::vector<std::unique_ptr<Codec>> members_;
};

}  // namespace lumora
