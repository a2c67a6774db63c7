// The listener of loopback_listener.h on Winsock. Socket handles are kept in the header's int
// members: Windows gives handles that fit in 32 bits.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "loopback_listener.h"

namespace testsupport {
namespace {

SOCKET asSocket(int fd) {
  return SOCKET(static_cast<unsigned int>(fd));
}

// A listening socket on 127.0.0.1:`port` (0: an ephemeral one, its number in `bound`), the
// address reused; `receiveBuffer` (0: the system's) is what accepted connections start with,
// `backlog` the queue of connections not yet accepted.
SOCKET listenOnLoopback(std::uint16_t port, std::uint16_t& bound, int receiveBuffer, int backlog,
                        int& error) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    return s;
  }
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  if (receiveBuffer > 0)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
               sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  int len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    error = WSAGetLastError();
    closesocket(s);
    return INVALID_SOCKET;
  }
  bound = ntohs(a.sin_port);
  return s;
}

// Waits until `fd` is readable, or `wake` (if not -1) has a byte; true for `fd`.
bool waitReadable(SOCKET fd, int wake, long timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  if (wake >= 0) FD_SET(asSocket(wake), &readable);
  timeval t{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (select(0, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &t) <= 0) return false;
  return !(wake >= 0 && FD_ISSET(asSocket(wake), &readable)) && FD_ISSET(fd, &readable);
}

}  // namespace

LoopbackListener::LoopbackListener(std::uint16_t port, int receiveBuffer, int backlog) {
  SOCKET s = listenOnLoopback(port, port_, receiveBuffer, backlog, error_);
  if (s != INVALID_SOCKET) fd_ = int(s);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) closesocket(asSocket(fd_));
}

int LoopbackListener::accept() {
  if (fd_ < 0) return -1;
  SOCKET s = ::accept(asSocket(fd_), nullptr, nullptr);
  return s == INVALID_SOCKET ? -1 : int(s);
}

int LoopbackListener::acceptWithin(std::chrono::milliseconds timeout, int wakeFd) {
  if (fd_ < 0 || !waitReadable(asSocket(fd_), wakeFd, long(timeout.count()))) return -1;
  return accept();
}

bool LoopbackListener::connectionWaiting() const {
  return fd_ >= 0 && waitReadable(asSocket(fd_), -1, 0);
}

std::uint16_t unusedPort() {
  std::uint16_t port = 0;
  int error = 0;
  SOCKET s = listenOnLoopback(0, port, 0, 4, error);
  if (s != INVALID_SOCKET) closesocket(s);
  return port;
}

std::string receiveAll(int fd, std::size_t limit) {
  std::string got;
  char buffer[65536];
  while (got.size() < limit) {
    std::size_t want = limit - got.size() < sizeof buffer ? limit - got.size() : sizeof buffer;
    int n = recv(asSocket(fd), buffer, int(want), 0);
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
  }
  closesocket(asSocket(fd));
  return got;
}

}  // namespace testsupport
