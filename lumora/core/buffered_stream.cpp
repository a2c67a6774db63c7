/*
 * Serves reads from a buffer that one inner receive refills when it is empty, and passes reads as
 * large as the buffer straight through while nothing is buffered.
 */
#include "lumora/core/buffered_stream.h"

#include <algorithm>
#include <cstring>

namespace lumora {

BufferedStream::BufferedStream(ByteStream& inner, std::size_t capacity)
    : inner_(inner), buffer_(std::max<std::size_t>(capacity, 1)) {}

long BufferedStream::receive(std::span<std::uint8_t> into) {
  if (begin_ == end_) {
    if (into.size() >= buffer_.size()) return inner_.receive(into);
    const long got = inner_.receive(buffer_);
    // A close (0) or an error (-1) reaches the caller with the buffer left empty.
    if (got <= 0) return got;
    begin_ = 0;
    end_ = std::size_t(got);
  }
  const std::size_t n = std::min(into.size(), end_ - begin_);
  std::memcpy(into.data(), buffer_.data() + begin_, n);
  begin_ += n;
  return long(n);
}

}  // namespace lumora
