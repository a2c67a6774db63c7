#include "lumora/platform/posix/tcp_network.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace lumora {

struct TcpNetwork::Shared {
  std::mutex mutex;
  bool aborted = false;
  std::set<int> openSockets;
  int wakeRead = -1;
  int wakeWrite = -1;
};

namespace {

class TcpStream : public ByteStream {
 public:
  TcpStream(int fd, std::shared_ptr<TcpNetwork::Shared> shared)
      : fd_(fd), shared_(std::move(shared)) {}
  ~TcpStream() override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->openSockets.erase(fd_);
    }
    ::close(fd_);
  }
  long receive(std::span<std::uint8_t> into) override {
    for (;;) {
      ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
      if (n >= 0) return long(n);
      if (errno != EINTR) return -1;
    }
  }

 private:
  int fd_;
  std::shared_ptr<TcpNetwork::Shared> shared_;
};

// Waits for a non-blocking connect to finish; false when it failed or the network was aborted.
bool finishConnect(int fd, int wakeFd) {
  pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents) break;
  }
  int error = 0;
  socklen_t len = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

}  // namespace

TcpNetwork::TcpNetwork() : shared_(std::make_shared<Shared>()) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    shared_->wakeRead = fds[0];
    shared_->wakeWrite = fds[1];
  }
}

TcpNetwork::~TcpNetwork() {
  if (shared_->wakeRead >= 0) ::close(shared_->wakeRead);
  if (shared_->wakeWrite >= 0) ::close(shared_->wakeWrite);
}

std::unique_ptr<ByteStream> TcpNetwork::connect(const std::string& address, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || !found) return nullptr;
  sockaddr_in target{};
  target = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  target.sin_port = htons(port);

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->aborted) {
      ::close(fd);
      return nullptr;
    }
    shared_->openSockets.insert(fd);
  }
  auto stream = std::make_unique<TcpStream>(fd, shared_);
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (r != 0 && (errno != EINPROGRESS || !finishConnect(fd, shared_->wakeRead))) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  {
    // An abort that came before the socket was blocking again must still end its receives.
    std::lock_guard lock(shared_->mutex);
    if (shared_->aborted) ::shutdown(fd, SHUT_RDWR);
  }
  return stream;
}

void TcpNetwork::abort() {
  std::lock_guard lock(shared_->mutex);
  shared_->aborted = true;
  for (int fd : shared_->openSockets) ::shutdown(fd, SHUT_RDWR);
  if (shared_->wakeWrite >= 0) {
    char c = 1;
    [[maybe_unused]] auto ignored = ::write(shared_->wakeWrite, &c, 1);
  }
}

bool startSocketSupport() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace lumora
