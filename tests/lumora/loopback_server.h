// A scripted camera server for one test, on 127.0.0.1 and an ephemeral port: it accepts one
// viewer, sends its pieces of bytes one after the other, then closes its sending side (or
// stays silent until stopped) and counts every byte the viewer sent it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace lumoratest {

using Bytes = std::vector<std::uint8_t>;

class LoopbackServer {
 public:
  enum class Ending { Close, StaySilent };

  explicit LoopbackServer(std::vector<Bytes> pieces, Ending ending = Ending::Close,
                          std::uint16_t port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool listening() const { return listenFd_ >= 0; }
  std::uint16_t port() const { return port_; }
  // Waits for the viewer to close its side; the bytes it sent meanwhile.
  std::size_t bytesFromViewer();
  bool accepted() const { return accepted_.load(); }

 private:
  void serve(std::vector<Bytes> pieces, Ending ending);

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> accepted_{false};
  std::atomic<std::size_t> fromViewer_{0};
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t unusedPort();

// Helpers to build streams.
Bytes le32(std::uint32_t v);
Bytes record(const Bytes& payload);
Bytes concat(const std::vector<Bytes>& parts);
// Splits `bytes` into pieces of `size` bytes (the last may be shorter).
std::vector<Bytes> splitEvery(const Bytes& bytes, std::size_t size);
// A format header payload: a 40-byte header of this size and FourCC, then `extra` bytes.
Bytes formatHeader(std::int32_t width, std::int32_t height, std::uint32_t compression,
                   std::size_t totalSize = 40, std::uint16_t bitCount = 24);

}  // namespace lumoratest
