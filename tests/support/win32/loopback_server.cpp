// The scripted camera server of loopback_server.h on Winsock. Socket handles are kept in the
// header's int members: Windows gives handles that fit in 32 bits. The wake pipe of the POSIX
// version is a connected pair of loopback sockets here, since Winsock waits on sockets only.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

#include "loopback_server.h"

namespace lumora::testing {
namespace {

SOCKET asSocket(int fd) {
  return SOCKET(static_cast<unsigned int>(fd));
}

// Two connected loopback sockets: a byte written to the second wakes a select on the first.
bool makeWakePair(int fds[2]) {
  testsupport::LoopbackListener l;
  if (!l.listening()) return false;
  const std::uint16_t port = l.port();
  SOCKET writer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  int reader = -1;
  if (writer != INVALID_SOCKET && connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
    reader = l.accept();
  if (reader < 0) {
    if (writer != INVALID_SOCKET) closesocket(writer);
    return false;
  }
  fds[0] = reader;
  fds[1] = int(writer);
  return true;
}

// Waits until `fd` is readable or `wake` has a byte; true for `fd`.
bool waitReadable(SOCKET fd, SOCKET wake, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  FD_SET(wake, &readable);
  timeval t{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (select(0, &readable, nullptr, nullptr, &t) <= 0) return false;
  return !FD_ISSET(wake, &readable) && FD_ISSET(fd, &readable);
}

}  // namespace

LoopbackServer::LoopbackServer(std::vector<Bytes> pieces, Ending ending, std::uint16_t port)
    : listener_(port) {
  if (!listener_.listening() || !makeWakePair(wakeFds_)) return;
  thread_ =
      std::thread([this, p = std::move(pieces), ending]() mutable { serve(std::move(p), ending); });
}

LoopbackServer::~LoopbackServer() {
  if (wakeFds_[1] >= 0) {
    char c = 1;
    send(asSocket(wakeFds_[1]), &c, 1, 0);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : wakeFds_)
    if (fd >= 0) closesocket(asSocket(fd));
}

std::size_t LoopbackServer::bytesFromViewer() {
  if (thread_.joinable()) thread_.join();
  return fromViewer_.load();
}

void LoopbackServer::serve(std::vector<Bytes> pieces, Ending ending) {
  const SOCKET wake = asSocket(wakeFds_[0]);
  const int accepted = listener_.acceptWithin(std::chrono::seconds(20), wakeFds_[0]);
  if (accepted < 0) return;
  const SOCKET fd = asSocket(accepted);
  accepted_ = true;
  BOOL one = TRUE;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::size_t done = 0;
    while (done < pieces[i].size()) {
      int n = send(fd, reinterpret_cast<const char*>(pieces[i].data() + done),
                   int(pieces[i].size() - done), 0);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    // A short pause lets the viewer receive each piece on its own.
    if (pieces.size() > 1 && i + 1 < pieces.size())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (ending == Ending::Close) shutdown(fd, SD_SEND);
  // Count what the viewer sends until it closes (or the test ends).
  for (;;) {
    if (!waitReadable(fd, wake, 20000)) break;
    char buffer[4096];
    int n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    fromViewer_ += std::size_t(n);
  }
  closesocket(fd);
}

}  // namespace lumora::testing
