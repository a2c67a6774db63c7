// A hostile peer for one test on 127.0.0.1: a server that accepts one client and runs a script
// on its own thread, or a client that connects and does the same. Scripts send bytes and pause
// through Peer, whose calls give up as soon as the test ends the peer, so nothing is left
// waiting on a program that stopped reading. POSIX sockets or Winsock (which the test program
// has started).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>

#include "loopback_listener.h"
#include "stream_records.h"

namespace testsupport {

class Peer {
 public:
  Peer(int socket, const std::atomic<bool>& stop) : socket_(socket), stop_(stop) {}
  // False once the other side is gone or the peer is being ended.
  bool send(std::span<const std::uint8_t> bytes);
  bool pause(std::chrono::milliseconds time);
  // Reads and drops what the other side sends until it closes or the peer is ended.
  void waitForClose();
  // Half-closes the sending side.
  void finishSending();
  int socket() const { return socket_; }
  bool stopping() const { return stop_.load(); }

 private:
  int socket_;
  const std::atomic<bool>& stop_;
};

using Script = std::function<void(Peer&)>;

// Listens on `port` (the address reused, so a fixed port is free again at once), accepts one
// client and runs `script` with it; the connection stays open after the script until the server
// is destroyed.
class ScriptedServer {
 public:
  ScriptedServer(std::uint16_t port, Script script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  bool listening() const { return listener_.listening(); }
  // The system's error when it could not listen.
  int error() const { return listener_.error(); }
  bool accepted() const { return accepted_.load(); }
  bool scriptDone() const { return done_.load(); }

 private:
  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> accepted_{false};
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
  bool connected() const { return socket_ >= 0; }
  // Waits for the script to end.
  void join();

 private:
  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

Bytes randomBytes(std::size_t size, std::uint32_t seed);

}  // namespace testsupport
