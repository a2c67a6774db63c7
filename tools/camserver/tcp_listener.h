// A listening IPv4 TCP socket on one local address (0.0.0.0: every address). Port 0 lets the
// system pick a free port.
// Threading: one thread accepts; the accepted sockets may go to any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/camserver/unique_fd.h"

namespace camserver {

class TcpListener {
 public:
  // Nothing, with the reason in `error`, when the port cannot be bound.
  // `address` is a dotted IPv4 address.
  static std::optional<TcpListener> open(const std::string& address, std::uint16_t port,
                                         std::string& error);

  int fd() const { return fd_.get(); }
  std::uint16_t port() const { return port_; }
  // A pending connection as a non-blocking socket, with the peer as "a.b.c.d:port"; an
  // invalid descriptor when none is pending.
  UniqueFd accept(std::string& peer);

 private:
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

}  // namespace camserver
