/*
 * Accepts one connection on a thread, polling for it every 50 ms until stopped. It reads in pieces
 * of crawlBytes with 20 ms pauses until stopCrawling, then in pieces of up to 64 KiB.
 */
#include "slow_receiver.h"

#include <chrono>
#include <vector>

#include "loopback_socket.h"

namespace testsupport {

SlowReceiver::SlowReceiver(std::uint16_t port, std::size_t crawlBytes, int receiveBuffer)
    : listener_(port, receiveBuffer) {
  if (!listener_.listening()) return;
  thread_ = std::thread([this, crawlBytes] {
    int socket = -1;
    while (!stop_ && socket < 0) socket = listener_.acceptWithin(std::chrono::milliseconds(50));
    if (socket < 0) return;
    accepted_ = true;
    setNonBlocking(socket);
    std::vector<std::uint8_t> buffer(65536);
    while (!stop_) {
      const std::size_t want = crawl_ ? crawlBytes : buffer.size();
      const long n = receiveSome(socket, std::span(buffer).first(want));
      if (n < 0) {
        // A negative count ends reading; only kClosed counts as the sender having closed.
        senderClosed_ = n == kClosed;
        break;
      }
      received_ += std::size_t(n);
      if (crawl_ || n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(crawl_ ? 20 : 1));
    }
    closeSocket(socket);
  });
}

SlowReceiver::~SlowReceiver() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace testsupport
