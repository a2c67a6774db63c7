/*
 * Opens a non-blocking IPv4 listening socket on a dotted address and port, then reads back the
 * port actually bound. Each accepted connection comes back as a non-blocking socket together with
 * its peer written as address:port. Every failure in open leaves a reason in `error`, and the
 * partly built listener closes its socket on return.
 */
#include "tools/camserver/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace camserver {

std::optional<TcpListener> TcpListener::open(const std::string& address, std::uint16_t port,
                                             std::string& error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // inet_pton returns 1 only for a valid dotted IPv4 address, so host names and IPv6 addresses are
  // refused.
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    error = "not an IPv4 address: " + address;
    return std::nullopt;
  }
  addr.sin_port = htons(port);
  TcpListener listener;
  listener.fd_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.fd_.valid()) {
    error = std::string("socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  int one = 1;
  ::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listener.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error =
        "cannot bind port " + std::to_string(port) + " on " + address + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Up to 16 connections may wait to be accepted.
  if (::listen(listener.fd(), 16) != 0) {
    error = std::string("listen: ") + std::strerror(errno);
    return std::nullopt;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&addr), &len);
  listener.port_ = ntohs(addr.sin_port);
  return listener;
}

UniqueFd TcpListener::accept(std::string& peer) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  UniqueFd fd(
      ::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (fd.valid()) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    peer = std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
  }
  return fd;
}

}  // namespace camserver
