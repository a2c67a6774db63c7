/*
 * Non-blocking socket helpers for tests with one convention: a call that would block gives 0, a
 * failure gives kFailed, and receiveSome reports end of stream as kClosed instead of 0.
 */
#include "loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {
namespace {

// EINTR counts as "try again" with EAGAIN, so an interrupted call also reports 0.
bool wouldWait() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

}  // namespace

bool waitUntil(int socket, Ready what, std::chrono::milliseconds timeout) {
  pollfd p{socket, short(what == Ready::ToRead ? POLLIN : POLLOUT), 0};
  // False on timeout or poll error; also true when the socket has an error or hangup, since poll
  // reports those whatever was asked.
  return ::poll(&p, 1, int(timeout.count())) > 0;
}

long sendSome(int socket, std::span<const std::uint8_t> bytes) {
  // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; MSG_DONTWAIT
  // keeps the call from blocking even on a blocking socket.
  const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return long(n);
  return wouldWait() ? 0 : kFailed;
}

long receiveSome(int socket, std::span<std::uint8_t> buffer) {
  const ssize_t n = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n >= 0) return n > 0 ? long(n) : kClosed;
  return wouldWait() ? 0 : kFailed;
}

int connectToLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A blocking connect; on failure the socket is closed and -1 returned.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void setNonBlocking(int socket) {
  ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
}

void setNoDelay(int socket) {
  int one = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void finishSending(int socket) {
  ::shutdown(socket, SHUT_WR);
}

void closeSocket(int socket) {
  ::close(socket);
}

}  // namespace testsupport
