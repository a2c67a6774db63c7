#include "lumora/platform/posix/tcp_outbound.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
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

  ServerAnswer finishSending(std::chrono::milliseconds bound) override {
    using Clock = std::chrono::steady_clock;
    const int fd = socket_->fd();
    // A connection the server has already reset cannot be shut down.
    if (::shutdown(fd, SHUT_WR) != 0) return ServerAnswer::Reset;
    const auto deadline = Clock::now() + bound;
    bool serverClosed = false;
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (serverClosed) {
        if (pendingError(fd)) return ServerAnswer::Reset;
        // A server that closed before our last byte reached it answers that byte with a reset;
        // one that took everything acknowledges every byte and our end of the data.
        if (unacknowledgedBytes(fd) == 0) return ServerAnswer::Closed;
        if (left.count() <= 0) return ServerAnswer::Reset;
        // Nothing to poll for: the socket reads as closed from here on.
        auto wait = socket_->waitReadyWithin(0, std::min(left, std::chrono::milliseconds(5)));
        if (wait == TcpSocket::Wait::Failed) return ServerAnswer::Reset;
        continue;
      }
      if (left.count() <= 0) return ServerAnswer::Silent;
      auto wait = socket_->waitReadyWithin(POLLIN, left);
      if (wait == TcpSocket::Wait::Failed) return ServerAnswer::Reset;
      if (wait == TcpSocket::Wait::TimedOut) continue;
      std::uint8_t scratch[512];
      ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
      if (n == 0) {
        serverClosed = true;
      } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        return ServerAnswer::Reset;
      }
    }
  }

 private:
  static int pendingError(int fd) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
  }
  // Bytes sent but not yet acknowledged by the server, our end of the data included; 0 when
  // the system cannot tell, so that a close then counts as clean.
  static int unacknowledgedBytes(int fd) {
    int bytes = 0;
    if (::ioctl(fd, SIOCOUTQ, &bytes) != 0) return 0;
    return bytes;
  }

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
