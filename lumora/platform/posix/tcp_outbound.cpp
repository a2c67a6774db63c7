#include "lumora/platform/posix/tcp_outbound.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace lumora {
namespace {

class TcpOutboundStream : public OutboundStream {
 public:
  explicit TcpOutboundStream(std::unique_ptr<TcpSocket> socket) : socket_(std::move(socket)) {}

  bool sendAll(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::send(socket_->fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes = bytes.subspan(std::size_t(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!socket_->waitReady(POLLOUT)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  std::unique_ptr<TcpSocket> socket_;
};

}  // namespace

std::unique_ptr<OutboundStream> TcpOutboundNetwork::connect(const std::string& address,
                                                            std::uint16_t port) {
  auto socket = connector_.connect(address, port, TcpConnector::Mode::NonBlocking);
  if (!socket) return nullptr;
  return std::make_unique<TcpOutboundStream>(std::move(socket));
}

void TcpOutboundNetwork::cancel() {
  connector_.cancel();
}

}  // namespace lumora
