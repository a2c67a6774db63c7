// The video connection and the file-transfer connection on Winsock (WinsockConnector).
// cancel() lets the program close promptly: a connect in progress fails, a receive returns as
// closed, a send that waits fails.
// Threading: connect() and the streams on one thread; cancel() from any thread.
#pragma once

#include <memory>

#include "lumora/core/network.h"
#include "lumora/core/outbound_stream.h"
#include "lumora/platform/win32/winsock_connector.h"

namespace lumora {

class WinsockNetwork : public Network {
 public:
  std::unique_ptr<ByteStream> connect(const std::string& address, std::uint16_t port) override;
  void cancel() override;

 private:
  WinsockConnector connector_;
};

class WinsockOutboundNetwork : public OutboundNetwork {
 public:
  std::unique_ptr<OutboundStream> connect(const std::string& address, std::uint16_t port) override;
  void cancel() override;

 private:
  WinsockConnector connector_;
};

// WSAStartup for version 2.2; false when the system has no Winsock of that version. Each
// successful call is matched by one WSACleanup at exit.
bool startWinsock();

}  // namespace lumora
