// The socket calls of loopback_socket.h on Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "loopback_socket.h"
#include "winsock_start.h"

namespace testsupport {
namespace {

// Socket handles travel as int through the header's interface; the cast through unsigned int gives
// back the SOCKET value that was stored with int(s).
SOCKET asSocket(int fd) {
  return SOCKET(static_cast<unsigned int>(fd));
}

// Maps a send or recv result to the header's convention: a positive count stays, 0 (the peer's
// orderly close) becomes kClosed, and an error becomes 0 when a non-blocking socket would only
// block, kFailed otherwise; recv returning -1 with WSAEWOULDBLOCK thus yields 0.
long moved(int n) {
  if (n >= 0) return n > 0 ? n : kClosed;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : kFailed;
}

}  // namespace

bool startWinsock() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// True only when select reports the one socket ready within the timeout; a timeout or an error
// both give false.
bool waitUntil(int socket, Ready what, std::chrono::milliseconds timeout) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(asSocket(socket), &set);
  const long ms = long(timeout.count());
  timeval t{ms / 1000, (ms % 1000) * 1000};
  return select(0, what == Ready::ToRead ? &set : nullptr, what == Ready::ToWrite ? &set : nullptr,
                nullptr, &t) > 0;
}

long sendSome(int socket, std::span<const std::uint8_t> bytes) {
  // At most 64 KiB goes per call, so the size fits the int that send takes; a larger span is sent
  // in part, and the returned count tells how much.
  const int size = int(std::min<std::size_t>(bytes.size(), 65536));
  return moved(::send(asSocket(socket), reinterpret_cast<const char*>(bytes.data()), size, 0));
}

long receiveSome(int socket, std::span<std::uint8_t> buffer) {
  const int size = int(std::min<std::size_t>(buffer.size(), 65536));
  return moved(::recv(asSocket(socket), reinterpret_cast<char*>(buffer.data()), size, 0));
}

int connectToLoopback(std::uint16_t port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    closesocket(s);
    return -1;
  }
  return int(s);
}

void setNonBlocking(int socket) {
  u_long on = 1;
  ioctlsocket(asSocket(socket), FIONBIO, &on);
}

void setNoDelay(int socket) {
  BOOL on = TRUE;
  setsockopt(asSocket(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
             sizeof on);
}

void finishSending(int socket) {
  shutdown(asSocket(socket), SD_SEND);
}

void closeSocket(int socket) {
  closesocket(asSocket(socket));
}

}  // namespace testsupport
