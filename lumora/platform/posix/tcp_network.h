// The video connection on POSIX sockets: getaddrinfo with AF_INET (the first IPv4 answer),
// a blocking TCP stream for receiving. abort() lets the program close promptly: a connect in
// progress fails and every open stream's receive returns as closed.
// Threading: connect() and the streams on the receive thread; abort() from any thread.
#pragma once

#include <memory>

#include "lumora/core/network.h"

namespace lumora {

class TcpNetwork : public Network {
 public:
  TcpNetwork();
  ~TcpNetwork() override;
  std::unique_ptr<ByteStream> connect(const std::string& address, std::uint16_t port) override;
  void abort();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// Whether the process can make TCP sockets at all.
bool startSocketSupport();

}  // namespace lumora
