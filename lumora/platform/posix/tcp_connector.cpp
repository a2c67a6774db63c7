/*
 * Connects TCP sockets that another thread can cancel. A connector and every socket it makes share
 * one TcpCancelState: a mutex-guarded flag, the set of blocking sockets to shut down, and a wake
 * pipe that each poll watches beside the socket. connect() checks the flag under the mutex after
 * registering its socket and again after turning it blocking, so a cancel at any point ends the
 * connection. Sockets keep the state alive through the shared_ptr after the connector is gone.
 */
#include "lumora/platform/posix/tcp_connector.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

namespace lumora {

struct TcpCancelState {
  TcpCancelState() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead = fds[0];
      wakeWrite = fds[1];
    }
  }
  ~TcpCancelState() {
    if (wakeRead >= 0) ::close(wakeRead);
    if (wakeWrite >= 0) ::close(wakeWrite);
  }

  std::mutex mutex;
  bool cancelled = false;
  std::set<int> blockingSockets;  // shut down by cancel()
  // Readable once cancelled: it is never drained, so every later wait ends at once too.
  int wakeRead = -1;
  int wakeWrite = -1;
};

TcpSocket::TcpSocket(int fd, std::shared_ptr<TcpCancelState> cancel)
    : fd_(fd), cancel_(std::move(cancel)) {}

// Unregisters before closing, so cancel() never shuts down a descriptor number that was closed and
// then reused.
TcpSocket::~TcpSocket() {
  {
    std::lock_guard lock(cancel_->mutex);
    cancel_->blockingSockets.erase(fd_);
  }
  ::close(fd_);
}

bool TcpSocket::waitReady(short events) const {
  pollfd fds[2] = {{fd_, events, 0}, {cancel_->wakeRead, POLLIN, 0}};
  for (;;) {
    // There is no timeout: only readiness, a cancel or an error ends the wait. Any revents on the
    // socket, hangups and errors included, counts as ready.
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents) return true;
  }
}

TcpSocket::Wait TcpSocket::waitReadyWithin(short events, std::chrono::milliseconds timeout) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{cancel_->wakeRead, POLLIN, 0}, {fd_, events, 0}};
  // With events 0 only the wake pipe is polled, which makes this a sleep that cancel() can cut
  // short.
  const nfds_t count = events ? 2 : 1;
  for (;;) {
    // The time left is recomputed after each interruption and rounded up to whole milliseconds, so
    // rounding never shortens the wait.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    int r = ::poll(fds, count, int(std::max<long long>(left.count(), 0)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[0].revents & POLLIN)) return Wait::Failed;
    if (count == 2 && fds[1].revents) return Wait::Ready;
    if (r == 0) return Wait::TimedOut;
  }
}

TcpConnector::TcpConnector() : cancel_(std::make_shared<TcpCancelState>()) {}

TcpConnector::~TcpConnector() = default;

std::unique_ptr<TcpSocket> TcpConnector::connect(const std::string& address, std::uint16_t port,
                                                 Mode mode) {
  // Without its wake pipe a connection could not be cancelled.
  if (cancel_->wakeRead < 0) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || !found) return nullptr;
  // Only the first IPv4 answer is used, and its address is copied before the list is freed.
  sockaddr_in target = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  target.sin_port = htons(port);

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  auto socket = std::make_unique<TcpSocket>(fd, cancel_);
  {
    std::lock_guard lock(cancel_->mutex);
    if (cancel_->cancelled) return nullptr;
    if (mode == Mode::Blocking) cancel_->blockingSockets.insert(fd);
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    // A non-blocking connect normally reports EINPROGRESS. Waiting for writability and then
    // reading SO_ERROR gives its outcome.
    if (errno != EINPROGRESS || !socket->waitReady(POLLOUT)) return nullptr;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return nullptr;
  }
  if (mode == Mode::Blocking) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A cancel that came before the socket was blocking again must still end its receives.
    std::lock_guard lock(cancel_->mutex);
    if (cancel_->cancelled) ::shutdown(fd, SHUT_RDWR);
  }
  return socket;
}

void TcpConnector::cancel() {
  std::lock_guard lock(cancel_->mutex);
  cancel_->cancelled = true;
  for (int fd : cancel_->blockingSockets) ::shutdown(fd, SHUT_RDWR);
  char c = 1;
  [[maybe_unused]] auto ignored = ::write(cancel_->wakeWrite, &c, 1);
}

}  // namespace lumora
