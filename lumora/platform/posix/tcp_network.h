// The video connection on POSIX sockets (TcpConnector): a blocking TCP stream for receiving.
// cancel() lets the program close promptly: a connect in progress fails and every open
// stream's receive returns as closed.
// Threading: connect() and the streams on the receive thread; cancel() from any thread.
#pragma once

#include <memory>

#include "lumora/core/network.h"
#include "lumora/platform/posix/tcp_connector.h"

namespace lumora {

class TcpNetwork : public Network {
 public:
  std::unique_ptr<ByteStream> connect(const std::string& address, std::uint16_t port) override;
  void cancel() override;

 private:
  TcpConnector connector_;
};

}  // namespace lumora
