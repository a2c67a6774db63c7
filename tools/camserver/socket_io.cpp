#include "socket_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace camserver {

namespace {

// Waits for `events` on fd. Ok when they came, Closed on hang-up or error, Stopped on stop.
IoStatus waitFor(int fd, short events, int timeoutMs, const StopSignal& stop, bool* timedOut) {
  pollfd fds[2] = {{fd, short(events | POLLRDHUP), 0}, {stop.fd(), POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, timeoutMs);
    if (n < 0 && errno == EINTR) {
      if (stop.triggered()) return IoStatus::Stopped;
      continue;
    }
    if (n < 0) return IoStatus::Closed;
    if (timedOut) *timedOut = n == 0;
    if (fds[1].revents) return IoStatus::Stopped;
    if (fds[0].revents & events) return IoStatus::Ok;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) return IoStatus::Closed;
    return IoStatus::Ok;
  }
}

}  // namespace

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

IoStatus sendAll(int fd, std::span<const std::uint8_t> bytes, const StopSignal& stop) {
  while (!bytes.empty()) {
    if (stop.triggered()) return IoStatus::Stopped;
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes = bytes.subspan(std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // POLLRDHUP is asked for too, so the wait ends when the viewer goes; data it might send
      // are never read.
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stop.fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return IoStatus::Closed;
      if (fds[1].revents) return IoStatus::Stopped;
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLOUT))
        return IoStatus::Closed;
      continue;
    }
    return IoStatus::Closed;
  }
  return IoStatus::Ok;
}

IoStatus waitUntil(int fd, std::chrono::steady_clock::time_point deadline, const StopSignal& stop) {
  for (;;) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return stop.triggered() ? IoStatus::Stopped : IoStatus::Ok;
    bool timedOut = false;
    // No POLLIN: only a hang-up, an error or the peer's half-close wake this wait.
    IoStatus s = waitFor(fd, 0, int(left.count()), stop, &timedOut);
    if (s != IoStatus::Ok) return s;
    if (timedOut) continue;
  }
}

long receiveSome(int fd, std::span<std::uint8_t> buffer, const StopSignal& stop) {
  for (;;) {
    if (stop.triggered()) return -1;
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n >= 0) return long(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return -1;
    if (fds[1].revents) return -1;
  }
}

IoStatus receiveAll(int fd, std::span<std::uint8_t> buffer, const StopSignal& stop) {
  while (!buffer.empty()) {
    long n = receiveSome(fd, buffer, stop);
    if (n < 0) return stop.triggered() ? IoStatus::Stopped : IoStatus::Closed;
    if (n == 0) return IoStatus::Closed;
    buffer = buffer.subspan(std::size_t(n));
  }
  return IoStatus::Ok;
}

}  // namespace camserver
