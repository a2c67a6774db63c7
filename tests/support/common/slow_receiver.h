// A receiver on a port that takes one connection and reads it at a crawl (`crawlBytes` every
// 20 ms, through a receive buffer of `receiveBuffer` bytes), so that a sender's writes soon
// wait; it notes how much arrived and whether the sender closed. POSIX sockets or Winsock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "loopback_listener.h"

namespace testsupport {

class SlowReceiver {
 public:
  explicit SlowReceiver(std::uint16_t port, std::size_t crawlBytes = 4096,
                        int receiveBuffer = 16384);
  ~SlowReceiver();
  SlowReceiver(const SlowReceiver&) = delete;
  SlowReceiver& operator=(const SlowReceiver&) = delete;

  // Reads at full speed from now on, so what the sender left in the buffers arrives quickly.
  void stopCrawling() { crawl_ = false; }
  bool bound() const { return listener_.listening(); }
  bool accepted() const { return accepted_; }
  std::size_t received() const { return received_; }
  // The sender closed its end (the receiver read the end of the stream).
  bool senderClosed() const { return senderClosed_; }

 private:
  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> crawl_{true};
  std::atomic<bool> accepted_{false};
  std::atomic<bool> senderClosed_{false};
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};

}  // namespace testsupport
