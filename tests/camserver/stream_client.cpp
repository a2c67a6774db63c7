/*
 * Implements the test viewer and the port parser. The constructor opens a loopback TCP connection
 * to the given port, leaving fd_ at -1 when connect fails. readRecord reads a 4-byte little-endian
 * length and then that many payload bytes through readExactly, and each wait there is bounded by a
 * 10 s poll. closedByServer tells an orderly close from further data. The destructor closes the
 * socket.
 */
#include "stream_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace camserver::testing {

StreamClient::StreamClient(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) close();
}

StreamClient::~StreamClient() {
  close();
}

void StreamClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool StreamClient::readExactly(std::uint8_t* to, std::size_t n) {
  while (n > 0) {
    pollfd p{fd_, POLLIN, 0};
    // Each wait for more bytes gets its own 10 s limit, so a slow but steady stream is not cut
    // off.
    if (::poll(&p, 1, 10000) <= 0) return false;
    ssize_t got = ::recv(fd_, to, n, 0);
    if (got <= 0) return false;
    to += got;
    n -= std::size_t(got);
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> StreamClient::readRecord() {
  if (fd_ < 0) return std::nullopt;
  std::uint8_t len[4];
  if (!readExactly(len, 4)) return std::nullopt;
  std::uint32_t size = std::uint32_t(len[0]) | std::uint32_t(len[1]) << 8 |
                       std::uint32_t(len[2]) << 16 | std::uint32_t(len[3]) << 24;
  // Lengths above 64 MiB are refused before any memory is allocated for them.
  if (size > (64u << 20)) return std::nullopt;
  std::vector<std::uint8_t> payload(size);
  if (!readExactly(payload.data(), size)) return std::nullopt;
  return payload;
}

bool StreamClient::closedByServer() {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 10000) <= 0) return false;
  std::uint8_t byte;
  // recv returns 0 only on an orderly close; a further byte or an error both count as not closed.
  return ::recv(fd_, &byte, 1, 0) == 0;
}

std::uint16_t portFromLine(const std::string& output, const std::string& prefix) {
  auto at = output.find(prefix);
  if (at == std::string::npos) return 0;
  // Parses the decimal number right after the first occurrence of prefix, and returns 0 when the
  // prefix is absent.
  return std::uint16_t(std::strtoul(output.c_str() + at + prefix.size(), nullptr, 10));
}

}  // namespace camserver::testing
