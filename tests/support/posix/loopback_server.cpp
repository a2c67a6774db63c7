/*
 * Serves one TCP connection on a background thread: it accepts one peer, sends the given pieces in
 * order, optionally half-closes, then counts what the peer sends back. A pipe wakes the thread so
 * the destructor can cut its waits short, and bytesFromViewer joins the thread before reading the
 * count.
 */
#include "loopback_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace lumora::testing {

LoopbackServer::LoopbackServer(std::vector<Bytes> pieces, Ending ending, std::uint16_t port)
    : listener_(port) {
  // Without a listener or a pipe no thread starts, so the destructor has nothing to join.
  if (!listener_.listening() || ::pipe2(wakeFds_, O_CLOEXEC) != 0) return;
  thread_ =
      std::thread([this, p = std::move(pieces), ending]() mutable { serve(std::move(p), ending); });
}

LoopbackServer::~LoopbackServer() {
  // The byte makes both polls in serve return, so join does not sit out their 20 s timeouts.
  if (wakeFds_[1] >= 0) {
    char c = 1;
    [[maybe_unused]] auto r = ::write(wakeFds_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : wakeFds_)
    if (fd >= 0) ::close(fd);
}

std::size_t LoopbackServer::bytesFromViewer() {
  // Joining first makes the count final; it blocks until the peer closes, 20 s of silence pass, or
  // the wake comes.
  if (thread_.joinable()) thread_.join();
  return fromViewer_.load();
}

void LoopbackServer::serve(std::vector<Bytes> pieces, Ending ending) {
  int fd = listener_.acceptWithin(std::chrono::seconds(20), wakeFds_[0]);
  if (fd < 0) return;
  accepted_ = true;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::size_t done = 0;
    while (done < pieces[i].size()) {
      ssize_t n = ::send(fd, pieces[i].data() + done, pieces[i].size() - done, MSG_NOSIGNAL);
      // A failed send gives up on this piece, but the loop still tries the pieces after it.
      if (n <= 0) break;
      done += std::size_t(n);
    }
    // A short pause lets the viewer receive each piece on its own.
    if (pieces.size() > 1 && i + 1 < pieces.size())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Ending::Close half-closes: the peer sees end of stream while this side keeps reading.
  if (ending == Ending::Close) ::shutdown(fd, SHUT_WR);
  // Count what the viewer sends until it closes (or the test ends).
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
  for (;;) {
    // The loop ends on 20 s of silence, a poll error, the wake, or the peer's close or error.
    if (::poll(p, 2, 20000) <= 0 || (p[1].revents & POLLIN)) break;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    fromViewer_ += std::size_t(n);
  }
  ::close(fd);
}

}  // namespace lumora::testing
