/*
 * Performs blocking-style I/O with non-blocking send and recv. When the socket would block, each
 * call waits in poll on both the socket and the stop signal's descriptor, so a stop ends every
 * wait. Each pass through a loop checks the stop flag before touching the socket. receiveAll is
 * built on receiveSome and uses the flag to tell a stop apart from a failed socket.
 */
#include "tools/camserver/socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace camserver {

IoStatus sendAll(int fd, std::span<const std::uint8_t> bytes, const StopSignal& stop) {
  while (!bytes.empty()) {
    if (stop.triggered()) return IoStatus::Stopped;
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // A partial send moves the span past the bytes that went out, and the rest is retried.
      bytes = bytes.subspan(std::size_t(n));
      continue;
    }
    // The call was interrupted by a signal before sending anything, so it is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A peer that goes while we wait shows as a hang-up or error here, or as a failed send.
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stop.fd(), POLLIN, 0}};
      // A poll interrupted by a signal falls through to the revents checks and then loops.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return IoStatus::Closed;
      if (fds[1].revents) return IoStatus::Stopped;
      // A hang-up while the socket is still writable is left to the next send, which then fails
      // and reports Closed.
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLOUT))
        return IoStatus::Closed;
      continue;
    }
    // Any other send error ends the call as Closed.
    return IoStatus::Closed;
  }
  return IoStatus::Ok;
}

IoStatus waitUntil(int fd, std::chrono::steady_clock::time_point deadline, const StopSignal& stop) {
  for (;;) {
    if (stop.triggered()) return IoStatus::Stopped;
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return IoStatus::Ok;
    // No POLLIN: only a hang-up, an error or the peer's half-close end this wait early, so
    // bytes that a peer might send are never read.
    pollfd fds[2] = {{fd, POLLRDHUP, 0}, {stop.fd(), POLLIN, 0}};
    int n = ::poll(fds, 2, int(left.count()));
    if (n < 0 && errno != EINTR) return IoStatus::Closed;
    // On a timeout or an interrupted poll, the loop recomputes the time left; once the deadline
    // has passed it returns Ok.
    if (n <= 0) continue;
    if (fds[1].revents) return IoStatus::Stopped;
    if (fds[0].revents) return IoStatus::Closed;
  }
}

long receiveSome(int fd, std::span<std::uint8_t> buffer, const StopSignal& stop) {
  for (;;) {
    if (stop.triggered()) return -1;
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    // Zero is the peer's orderly close and is passed on unchanged.
    if (n >= 0) return long(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return -1;
    // The socket is readable or hung up, so the loop goes back to recv, which returns the data, 0
    // or an error.
    if (fds[1].revents) return -1;
  }
}

IoStatus receiveAll(int fd, std::span<std::uint8_t> buffer, const StopSignal& stop) {
  while (!buffer.empty()) {
    long n = receiveSome(fd, buffer, stop);
    // The stop flag decides whether -1 came from a stop or from a socket error.
    if (n < 0) return stop.triggered() ? IoStatus::Stopped : IoStatus::Closed;
    if (n == 0) return IoStatus::Closed;
    buffer = buffer.subspan(std::size_t(n));
  }
  return IoStatus::Ok;
}

}  // namespace camserver
