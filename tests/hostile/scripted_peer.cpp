/*
 * Runs the scripted peers over non-blocking loopback sockets, waiting in slices of at most 20 ms
 * and checking a shared stop flag between slices, so every Peer call returns soon after a
 * destructor sets that flag. The server's thread accepts one client, runs the script and then
 * holds the connection open until destruction. The client connects in its constructor and runs its
 * script on a thread. Both destructors set the flag first and join the thread before the socket is
 * closed, so a script never works on a closed descriptor.
 */
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace testsupport {

namespace {

// No wait in this file lasts longer than this before checking the stop flag again.
constexpr int kPollMs = 20;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

bool Peer::send(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (stop_.load()) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes = bytes.subspan(std::size_t(n));
      continue;
    }
    // Only would-block and interrupted calls are tried again; any other error ends the send.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, kPollMs);
    if (p.revents & (POLLERR | POLLHUP)) return false;
  }
  return true;
}

bool Peer::pause(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    if (stop_.load()) return false;
    // Sleeps in slices of at most 20 ms, so the pause can run over by up to one slice.
    std::this_thread::sleep_for(
        std::min<std::chrono::milliseconds>(time, std::chrono::milliseconds(kPollMs)));
  }
  return !stop_.load();
}

void Peer::waitForClose() {
  std::uint8_t sink[4096];
  while (!stop_.load()) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
    // A return of 0 means the other side closed; received bytes are thrown away.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

void Peer::finishSending() {
  ::shutdown(fd_, SHUT_WR);
}

ScriptedServer::ScriptedServer(std::uint16_t port, Script script) : listener_(port) {
  if (!listener_.listening()) return;
  thread_ = std::thread([this, script = std::move(script)] {
    int fd = -1;
    while (!stop_.load() && fd < 0) fd = listener_.acceptWithin(std::chrono::milliseconds(kPollMs));
    if (fd < 0) return;
    setNonBlocking(fd);
    Peer peer(fd, stop_);
    script(peer);
    // The connection stays open after the script until stop_ is set.
    done_.store(true);
    while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    ::close(fd);
  });
}

ScriptedServer::~ScriptedServer() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

ScriptedClient::ScriptedClient(std::uint16_t port, Script script) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(port);
  // A failed connect leaves fd_ at -1 and starts no thread, so connected() reports false.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  setNonBlocking(fd_);
  thread_ = std::thread([this, script = std::move(script)] {
    Peer peer(fd_, stop_);
    script(peer);
  });
}

void ScriptedClient::join() {
  if (thread_.joinable()) thread_.join();
}

ScriptedClient::~ScriptedClient() {
  // The flag is set first so that a script blocked in a Peer call returns, and the socket is
  // closed only after the thread has ended.
  stop_.store(true);
  join();
  if (fd_ >= 0) ::close(fd_);
}

Bytes randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  // The same seed always gives the same bytes; each one is the low byte of one generator output.
  for (auto& x : b) x = std::uint8_t(rng());
  return b;
}

}  // namespace testsupport
