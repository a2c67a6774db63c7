// A connection that the viewer only writes to: the file transfer to the server's file port.
// Threading: used by the one thread that runs the transfer; closed when destroyed. cancel()
// may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace lumora {

// How the server answered the end of the data.
enum class ServerAnswer {
  Closed,  // it closed the connection after taking every byte
  Reset,   // it reset the connection or closed before taking every byte (or the wait was cancelled)
  Silent,  // it neither closed nor reset within the bound
};

class OutboundStream {
 public:
  virtual ~OutboundStream() = default;
  // Sends every byte, in as many system sends as it takes; false when the connection fails
  // (a peer that has closed gives false, never a signal).
  virtual bool sendAll(std::span<const std::uint8_t> bytes) = 0;
  // Ends the sending direction (the server reads the end of the data) and waits at most
  // `bound` for the server to close or reset the connection; bytes it sends are dropped.
  virtual ServerAnswer finishSending(std::chrono::milliseconds bound) = 0;
};

class OutboundNetwork {
 public:
  virtual ~OutboundNetwork() = default;
  // A TCP connection to `address` (dotted IPv4, else a host name whose first IPv4 answer is
  // used) on `port`; null when it cannot be resolved or connected.
  virtual std::unique_ptr<OutboundStream> connect(const std::string& address,
                                                  std::uint16_t port) = 0;
  // Ends the transfer's connection at once: a connect or a send that waits fails, and later
  // connects fail.
  virtual void cancel() = 0;
};

}  // namespace lumora
