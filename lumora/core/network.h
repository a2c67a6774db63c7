// Opening the video connection.
// Threading: connect() is called on the receive thread; it blocks until it succeeds or fails.
// cancel() may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumora/core/byte_stream.h"

namespace lumora {

class Network {
 public:
  virtual ~Network() = default;
  // A TCP connection to `address` (dotted IPv4, else a host name whose first IPv4 answer is
  // used) on `port`; null when it cannot be resolved or connected.
  virtual std::unique_ptr<ByteStream> connect(const std::string& address, std::uint16_t port) = 0;
  // Ends the connection at once (the program is closing): a connect in progress fails, every
  // open stream's receive returns as closed, and later connects fail.
  virtual void cancel() = 0;
};

}  // namespace lumora
