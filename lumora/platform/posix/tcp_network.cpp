/*
 * Provides TCP byte streams over blocking connector sockets. cancel() reaches every stream's
 * socket through the connector's shared state.
 */
#include "lumora/platform/posix/tcp_network.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace lumora {
namespace {

class TcpStream : public ByteStream {
 public:
  explicit TcpStream(std::unique_ptr<TcpSocket> socket) : socket_(std::move(socket)) {}
  long receive(std::span<std::uint8_t> into) override {
    for (;;) {
      ssize_t n = ::recv(socket_->fd(), into.data(), into.size(), 0);
      // Zero means the peer closed, which is also what a cancel's shutdown produces. Interrupted
      // calls are retried.
      if (n >= 0) return long(n);
      if (errno != EINTR) return -1;
    }
  }
  bool inputWaiting() override {
    pollfd p{socket_->fd(), POLLIN, 0};
    // A zero timeout makes this a check that never blocks. Data, a hangup or an error all count as
    // waiting.
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  std::unique_ptr<TcpSocket> socket_;
};

}  // namespace

std::unique_ptr<ByteStream> TcpNetwork::connect(const std::string& address, std::uint16_t port) {
  auto socket = connector_.connect(address, port, TcpConnector::Mode::Blocking);
  if (!socket) return nullptr;
  return std::make_unique<TcpStream>(std::move(socket));
}

void TcpNetwork::cancel() {
  connector_.cancel();
}

}  // namespace lumora
