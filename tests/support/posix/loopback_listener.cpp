/*
 * Helpers for tests over TCP on the IPv4 loopback address: a listener that records errno instead
 * of failing loudly, accepts that a timeout or a second descriptor can cut short, a port with
 * nothing listening on it, and a reader that drains one connection.
 */
#include "loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

LoopbackListener::LoopbackListener(std::uint16_t port, int receiveBuffer, int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Zero or less keeps the system's default receive buffer.
  if (receiveBuffer > 0)
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  // Port 0 lets the system choose one, and getsockname reads back the port actually bound, so
  // port_ is right either way; on any failure error_ holds that call's errno and the socket is
  // closed.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, backlog) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) ::close(fd_);
}

// Blocks until a connection comes; -1 on error.
int LoopbackListener::accept() {
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

int LoopbackListener::acceptWithin(std::chrono::milliseconds timeout, int wakeFd) {
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  // Gives -1 on timeout, on a poll error, or whenever wakeFd is readable, even if a connection is
  // waiting too: the wake wins.
  if (::poll(p, 2, int(timeout.count())) <= 0 || (p[1].revents & POLLIN) ||
      !(p[0].revents & POLLIN))
    return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

bool LoopbackListener::connectionWaiting() const {
  pollfd p{fd_, POLLIN, 0};
  // A zero timeout only looks and never blocks.
  return ::poll(&p, 1, 0) > 0;
}

// Binding to port 0 makes the system pick a free port; it is free at that moment, and nothing
// listens there afterwards.
std::uint16_t unusedPort() {
  // Bound and closed again without listening: nothing takes connections there.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string receiveAll(int fd, std::size_t limit) {
  std::string got;
  char buffer[65536];
  // Reads until `limit` bytes, end of stream or an error, and closes `fd` in every case. With a
  // limit of 100000 the first recv asks for 65536 bytes and the second for 34464.
  while (got.size() < limit) {
    std::size_t want = limit - got.size() < sizeof buffer ? limit - got.size() : sizeof buffer;
    ssize_t n = ::recv(fd, buffer, want, 0);
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
  }
  ::close(fd);
  return got;
}

}  // namespace testsupport
