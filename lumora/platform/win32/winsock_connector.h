// The TCP client connection that the video stream and the file transfer share, on Winsock 2.2:
// getaddrinfo with AF_INET (the first IPv4 answer), then a non-blocking socket whose connect,
// receives and sends wait on two events, the socket's own (WSAEventSelect) and the connector's
// cancel event. cancel() sets the cancel event: a connect, receive or send that waits ends at
// once, a receive returns as closed, and every later connect fails. Sockets are never closed
// under a thread that uses them.
// Threading: connect() and each socket on one thread; cancel() from any thread.
#pragma once

#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "lumora/core/outbound_stream.h"

namespace lumora {

struct WinsockCancelState;

// One connected socket; closed when destroyed.
class WinsockSocket {
 public:
  WinsockSocket(SOCKET socket, WSAEVENT event, std::shared_ptr<WinsockCancelState> cancel);
  ~WinsockSocket();
  WinsockSocket(const WinsockSocket&) = delete;
  WinsockSocket& operator=(const WinsockSocket&) = delete;

  // At least one byte and at most into.size(): the number received, 0 when the peer has closed
  // the connection or the connector was cancelled, -1 on an error.
  long receive(std::span<std::uint8_t> into);
  // True when bytes have arrived that receive() returns without waiting.
  bool inputWaiting() const;
  // Every byte, in as many sends as it takes; false on an error or after cancel().
  bool sendAll(std::span<const std::uint8_t> bytes);
  // Shuts down the sending direction and waits at most `bound` for the peer to close (Closed)
  // or reset (Reset) the connection; Silent when neither came. Received bytes are dropped.
  // Winsock cannot tell whether a peer that closed took every byte: that shows only when the
  // peer resets (an error code in the recorded close, or a failing receive). Wine reports a
  // reset that comes after the shutdown as a plain close, so there only a failing send shows
  // a refusal.
  ServerAnswer finishSending(std::chrono::milliseconds bound);

 private:
  friend class WinsockConnector;
  // Waits for the socket's event; false when cancelled or the wait failed.
  bool waitForSocket() const;

  SOCKET socket_;
  WSAEVENT event_;
  std::shared_ptr<WinsockCancelState> cancel_;
};

class WinsockConnector {
 public:
  WinsockConnector();
  ~WinsockConnector();
  WinsockConnector(const WinsockConnector&) = delete;
  WinsockConnector& operator=(const WinsockConnector&) = delete;

  // A socket connected to `address` (dotted IPv4, else a host name whose first IPv4 answer is
  // used) on `port`; null when it cannot be resolved or connected, or after cancel(). The
  // socket may outlive the connector.
  std::unique_ptr<WinsockSocket> connect(const std::string& address, std::uint16_t port);
  void cancel();

 private:
  std::shared_ptr<WinsockCancelState> cancel_;
};

}  // namespace lumora
