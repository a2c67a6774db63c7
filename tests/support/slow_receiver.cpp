#include "slow_receiver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

SlowReceiver::SlowReceiver(std::uint16_t port) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A small receive buffer, so the sender's writes wait early.
  int small = 16384;
  ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bound_ =
      ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 1) == 0;
  thread_ = std::thread([this] {
    pollfd p{listen_, POLLIN, 0};
    while (!stop_ && ::poll(&p, 1, 50) == 0) {
    }
    if (stop_) return;
    int fd = ::accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    accepted_ = true;
    char buffer[4096];
    while (!stop_) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) {
        senderClosed_ = true;
        break;
      }
      if (n > 0) received_ += std::size_t(n);
      if (crawl_ || n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(crawl_ ? 20 : 1));
    }
    ::close(fd);
  });
}

SlowReceiver::~SlowReceiver() {
  stop_ = true;
  thread_.join();
  ::close(listen_);
}

}  // namespace testsupport
