// A connected byte stream that the viewer only reads from.
// Threading: used by the one thread that owns it (the receive thread).
#pragma once

#include <cstdint>
#include <span>

namespace lumora {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Blocks until at least one byte is there, then receives at most into.size() bytes.
  // Returns the number received, 0 when the peer has closed the stream, -1 on an error.
  virtual long receive(std::span<std::uint8_t> into) = 0;
  // True when receive() would return bytes (or the end) at once. Does not wait.
  virtual bool inputWaiting() = 0;
};

}  // namespace lumora
