#include "lumora/platform/posix/tcp_outbound.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace lumora {
namespace {

// Waits until `fd` is ready for `events`; false when the wait failed or the transfer was
// cancelled.
bool waitReady(int fd, short events, int wakeFd) {
  pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents) return true;
  }
}

class TcpOutboundStream : public OutboundStream {
 public:
  TcpOutboundStream(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}
  ~TcpOutboundStream() override { ::close(fd_); }

  bool sendAll(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes = bytes.subspan(std::size_t(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitReady(fd_, POLLOUT, wakeFd_)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  int fd_;
  int wakeFd_;
};

}  // namespace

TcpOutboundNetwork::TcpOutboundNetwork() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
}

TcpOutboundNetwork::~TcpOutboundNetwork() {
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

std::unique_ptr<OutboundStream> TcpOutboundNetwork::connect(const std::string& address,
                                                            std::uint16_t port) {
  if (wakeRead_ < 0) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || !found) return nullptr;
  sockaddr_in target = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  target.sin_port = htons(port);

  // Non-blocking throughout, so that cancel() can end a connect or a send that waits.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  auto stream = std::make_unique<TcpOutboundStream>(fd, wakeRead_);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    if (errno != EINPROGRESS || !waitReady(fd, POLLOUT, wakeRead_)) return nullptr;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return nullptr;
  }
  return stream;
}

void TcpOutboundNetwork::cancel() {
  char c = 1;
  [[maybe_unused]] auto ignored = ::write(wakeWrite_, &c, 1);
}

}  // namespace lumora
