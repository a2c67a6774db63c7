/*
 * Runs a test script on its own thread over one loopback connection, either accepted by
 * ScriptedServer or opened by ScriptedClient. The script works through a Peer that checks the
 * owner's stop flag at least every 20 ms. Each owner sets the flag in its destructor and joins the
 * thread, so a send, pause or wait in the script returns false or ends within one poll.
 */
#include "scripted_peer.h"

#include <random>

#include "loopback_socket.h"

namespace testsupport {
namespace {

constexpr std::chrono::milliseconds kPoll{20};

}  // namespace

bool Peer::send(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (stop_.load()) return false;
    // A negative count ends the send; zero means the socket would block, so it waits up to 20 ms
    // to become writable and tries again.
    const long n = sendSome(socket_, bytes);
    if (n < 0) return false;
    if (n > 0)
      bytes = bytes.subspan(std::size_t(n));
    else
      waitUntil(socket_, Ready::ToWrite, kPoll);
  }
  return true;
}

bool Peer::pause(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    if (stop_.load()) return false;
    // Sleeps in slices of at most 20 ms so a stop is noticed soon; a 5 ms pause sleeps once, for 5
    // ms.
    std::this_thread::sleep_for(std::min(time, kPoll));
  }
  return !stop_.load();
}

void Peer::waitForClose() {
  std::uint8_t sink[4096];
  while (!stop_.load()) {
    if (!waitUntil(socket_, Ready::ToRead, kPoll)) continue;
    if (receiveSome(socket_, sink) < 0) return;
  }
}

void Peer::finishSending() {
  testsupport::finishSending(socket_);
}

ScriptedServer::ScriptedServer(std::uint16_t port, Script script) : listener_(port) {
  if (!listener_.listening()) return;
  // The thread uses this object's stop_ and listener_; the destructor joins it before they are
  // destroyed.
  thread_ = std::thread([this, script = std::move(script)] {
    int socket = -1;
    while (!stop_.load() && socket < 0) socket = listener_.acceptWithin(kPoll);
    if (socket < 0) return;
    accepted_.store(true);
    setNonBlocking(socket);
    setNoDelay(socket);
    Peer peer(socket, stop_);
    script(peer);
    // done_ is set only once the script returns, before the connection is held open.
    done_.store(true);
    // Holds the connection, reading what the other side still sends, until the test ends.
    peer.waitForClose();
    while (!stop_.load()) std::this_thread::sleep_for(kPoll);
    closeSocket(socket);
  });
}

ScriptedServer::~ScriptedServer() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

ScriptedClient::ScriptedClient(std::uint16_t port, Script script) {
  socket_ = connectToLoopback(port);
  if (socket_ < 0) return;
  setNonBlocking(socket_);
  // Only a connected client gets a thread; the destructor closes the socket after the join, so the
  // script never uses a closed socket.
  thread_ = std::thread([this, script = std::move(script)] {
    Peer peer(socket_, stop_);
    script(peer);
  });
}

void ScriptedClient::join() {
  if (thread_.joinable()) thread_.join();
}

ScriptedClient::~ScriptedClient() {
  stop_.store(true);
  join();
  if (socket_ >= 0) closeSocket(socket_);
}

Bytes randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  // Keeps the low byte of each draw, so the same seed always gives the same bytes.
  for (auto& x : b) x = std::uint8_t(rng());
  return b;
}

}  // namespace testsupport
