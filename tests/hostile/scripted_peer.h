// A hostile peer for one test on 127.0.0.1: a server that accepts one client and runs a script
// on its own thread, or a client that connects and does the same. Scripts send bytes and pause
// through Peer, whose calls give up as soon as the test ends the peer, so nothing is left
// waiting on a viewer that stopped reading.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "stream_records.h"

namespace testsupport {

class Peer {
 public:
  Peer(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
  // False once the other side is gone or the peer is being ended.
  bool send(std::span<const std::uint8_t> bytes);
  bool pause(std::chrono::milliseconds time);
  // Waits until the other side closes or the peer is ended.
  void waitForClose();
  // Half-closes the sending side.
  void finishSending();
  int fd() const { return fd_; }
  bool stopping() const { return stop_.load(); }

 private:
  int fd_;
  const std::atomic<bool>& stop_;
};

using Script = std::function<void(Peer&)>;

// Listens on `port`, accepts one client and runs `script` with it; the connection stays open
// after the script until the server is destroyed.
class ScriptedServer {
 public:
  ScriptedServer(std::uint16_t port, Script script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  bool listening() const { return listener_.listening(); }
  bool scriptDone() const { return done_.load(); }

 private:
  testsupport::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Connects to 127.0.0.1:`port` and runs `script`; the connection closes when the client is
// destroyed.
class ScriptedClient {
 public:
  ScriptedClient(std::uint16_t port, Script script);
  ~ScriptedClient();
  ScriptedClient(const ScriptedClient&) = delete;
  ScriptedClient& operator=(const ScriptedClient&) = delete;
  bool connected() const { return fd_ >= 0; }
  // Waits for the script to end.
  void join();

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

Bytes randomBytes(std::size_t size, std::uint32_t seed);

}  // namespace testsupport
