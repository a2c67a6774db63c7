// A byte stream read through a buffer of its own: small records (lengths, format headers, the
// frames of a picture that hardly changes) then cost one receive for many instead of one each.
// A request at least as large as the buffer, once the buffer is empty, is received straight into
// the caller's memory, so large frames are not copied.
// Threading: as the stream it reads, one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumora/core/byte_stream.h"

namespace lumora {

class BufferedStream final : public ByteStream {
 public:
  static constexpr std::size_t kDefaultCapacity = 64 * 1024;

  explicit BufferedStream(ByteStream& inner, std::size_t capacity = kDefaultCapacity);
  // What is buffered first; otherwise one receive of the inner stream. Blocks, closes and fails
  // as the inner stream does.
  long receive(std::span<std::uint8_t> into) override;
  bool inputWaiting() override { return begin_ != end_ || inner_.inputWaiting(); }

 private:
  ByteStream& inner_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // the unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
};

}  // namespace lumora
