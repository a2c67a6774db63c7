// A scripted camera server for one test, on 127.0.0.1 and an ephemeral port: it accepts one
// viewer, sends its pieces of bytes one after the other, then closes its sending side (or
// stays silent until stopped) and counts every byte the viewer sent it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "stream_records.h"

namespace lumora::testing {

using testsupport::append;
using testsupport::Bytes;
using testsupport::concat;
using testsupport::le32;
using testsupport::markedFormatHeader;
using testsupport::record;
using testsupport::splitEvery;
using testsupport::unusedPort;

class LoopbackServer {
 public:
  enum class Ending { Close, StaySilent };

  explicit LoopbackServer(std::vector<Bytes> pieces, Ending ending = Ending::Close,
                          std::uint16_t port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool listening() const { return listener_.listening() && wakeFds_[0] >= 0; }
  std::uint16_t port() const { return listener_.port(); }
  // Waits for the viewer to close its side; the bytes it sent meanwhile.
  std::size_t bytesFromViewer();
  bool accepted() const { return accepted_.load(); }

 private:
  void serve(std::vector<Bytes> pieces, Ending ending);

  testsupport::LoopbackListener listener_;
  int wakeFds_[2] = {-1, -1};
  std::atomic<bool> accepted_{false};
  std::atomic<std::size_t> fromViewer_{0};
  std::thread thread_;
};

}  // namespace lumora::testing
