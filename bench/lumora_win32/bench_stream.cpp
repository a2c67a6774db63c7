#include "bench_stream.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/record.h"

namespace lumora::bench {

bool loadStream(const char* path, Stream& stream) {
  std::ifstream in(path, std::ios::binary);
  Bytes all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t at = 0;
  while (at + 4 <= all.size()) {
    const std::size_t length = readLe32(all, at);
    if (at + 4 + length > all.size()) break;
    Bytes record(all.begin() + std::ptrdiff_t(at + 4),
                 all.begin() + std::ptrdiff_t(at + 4 + length));
    at += 4 + length;
    if (length <= kLargestFormatHeader) {
      if (stream.header.empty()) stream.header = std::move(record);
    } else if (!stream.header.empty()) {
      stream.frames.push_back(std::move(record));
    }
  }
  return !stream.header.empty() && !stream.frames.empty();
}

void appendRecord(Bytes& out, const Bytes& payload) {
  const std::uint32_t n = std::uint32_t(payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(n >> (8 * i)));
  out.insert(out.end(), payload.begin(), payload.end());
}

bool sendAll(SOCKET s, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int n = send(s, reinterpret_cast<const char*>(bytes.data() + done),
                       int(std::min<std::size_t>(bytes.size() - done, 1 << 20)), 0);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

SOCKET listenOn(std::uint16_t port, std::uint16_t* bound) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return listener;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = false;
  for (int tries = 0; !ok && tries < 300; ++tries) {
    ok = bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!ok) Sleep(100);
  }
  int length = sizeof a;
  if (!ok || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    closesocket(listener);
    return INVALID_SOCKET;
  }
  if (bound) *bound = ntohs(a.sin_port);
  return listener;
}

}  // namespace lumora::bench
