// The file-transfer connection on POSIX sockets: getaddrinfo with AF_INET (the first IPv4
// answer), sends with MSG_NOSIGNAL so a peer that closes early is a failed send, not a signal.
// cancel() makes a connect or a send in progress fail at once.
// Threading: connect() and the streams on the transferring thread; cancel() from any thread.
#pragma once

#include <atomic>
#include <memory>

#include "lumora/core/outbound_stream.h"

namespace lumora {

class TcpOutboundNetwork : public OutboundNetwork {
 public:
  TcpOutboundNetwork();
  ~TcpOutboundNetwork() override;
  TcpOutboundNetwork(const TcpOutboundNetwork&) = delete;
  TcpOutboundNetwork& operator=(const TcpOutboundNetwork&) = delete;

  std::unique_ptr<OutboundStream> connect(const std::string& address, std::uint16_t port) override;
  void cancel();

 private:
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

}  // namespace lumora
