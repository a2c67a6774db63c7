// The file-transfer connection on POSIX sockets (TcpConnector), non-blocking throughout; sends
// with MSG_NOSIGNAL so a peer that closes early is a failed send, not a signal. cancel() makes
// a connect or a send that waits fail at once.
// Threading: connect() and the streams on the transferring thread; cancel() from any thread.
#pragma once

#include <memory>

#include "lumora/core/outbound_stream.h"
#include "lumora/platform/posix/tcp_connector.h"

namespace lumora {

class TcpOutboundNetwork : public OutboundNetwork {
 public:
  std::unique_ptr<OutboundStream> connect(const std::string& address, std::uint16_t port) override;
  void cancel() override;

 private:
  TcpConnector connector_;
};

}  // namespace lumora
