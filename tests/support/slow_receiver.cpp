/*
 * Accepts one connection on a background thread and counts its bytes with non-blocking reads until
 * stopped or until the sender closes. Accepting is tried in 50 ms slices so that the destructor's
 * stop is noticed, and the reader sleeps 1 ms when no data is waiting, or 20 ms after every read
 * while crawling.
 */
#include "slow_receiver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

// A small receive buffer, so the sender's writes wait early.
SlowReceiver::SlowReceiver(std::uint16_t port) : listener_(port, 16384) {
  if (!listener_.listening()) return;
  thread_ = std::thread([this] {
    int fd = -1;
    while (!stop_ && fd < 0) fd = listener_.acceptWithin(std::chrono::milliseconds(50));
    if (fd < 0) return;
    accepted_ = true;
    char buffer[4096];
    while (!stop_) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      // A read of 0 bytes is the sender's orderly close.
      if (n == 0) {
        senderClosed_ = true;
        break;
      }
      if (n > 0) received_ += std::size_t(n);
      if (crawl_ || n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(crawl_ ? 20 : 1));
    }
    ::close(fd);
  });
}

SlowReceiver::~SlowReceiver() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace testsupport
