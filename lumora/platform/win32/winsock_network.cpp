/*
 * Adapts WinsockConnector sockets to the core's network interfaces. WinsockNetwork yields
 * receive-only byte streams, and WinsockOutboundNetwork yields send-only streams. Each has its own
 * connector, so cancelling one leaves the other's connections alone. startWinsock starts Winsock
 * 2.2 for the program and registers its cleanup at exit.
 */
#include "lumora/platform/win32/winsock_network.h"

#include <cstdlib>

namespace lumora {
namespace {

class WinsockStream : public ByteStream {
 public:
  explicit WinsockStream(std::unique_ptr<WinsockSocket> socket) : socket_(std::move(socket)) {}
  long receive(std::span<std::uint8_t> into) override { return socket_->receive(into); }
  bool inputWaiting() override { return socket_->inputWaiting(); }

 private:
  std::unique_ptr<WinsockSocket> socket_;
};

class WinsockOutboundStream : public OutboundStream {
 public:
  explicit WinsockOutboundStream(std::unique_ptr<WinsockSocket> socket)
      : socket_(std::move(socket)) {}
  bool sendAll(std::span<const std::uint8_t> bytes) override { return socket_->sendAll(bytes); }
  ServerAnswer finishSending(std::chrono::milliseconds bound) override {
    return socket_->finishSending(bound);
  }

 private:
  std::unique_ptr<WinsockSocket> socket_;
};

void cleanUpWinsock() {
  WSACleanup();
}

}  // namespace

std::unique_ptr<ByteStream> WinsockNetwork::connect(const std::string& address,
                                                    std::uint16_t port) {
  auto socket = connector_.connect(address, port);
  // A failed connect gives null to the caller, not an empty stream.
  if (!socket) return nullptr;
  return std::make_unique<WinsockStream>(std::move(socket));
}

void WinsockNetwork::cancel() {
  connector_.cancel();
}

std::unique_ptr<OutboundStream> WinsockOutboundNetwork::connect(const std::string& address,
                                                                std::uint16_t port) {
  auto socket = connector_.connect(address, port);
  if (!socket) return nullptr;
  return std::make_unique<WinsockOutboundStream>(std::move(socket));
}

void WinsockOutboundNetwork::cancel() {
  connector_.cancel();
}

bool startWinsock() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  // WSAStartup can succeed with a lower version than the one asked for; such a start is undone
  // with WSACleanup and counts as a failure.
  if (data.wVersion != MAKEWORD(2, 2)) {
    WSACleanup();
    return false;
  }
  std::atexit(cleanUpWinsock);
  return true;
}

}  // namespace lumora
