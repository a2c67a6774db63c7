// A hostile camera server on Winsock for one test: it listens on a port of 127.0.0.1 (the
// address reused, so the fixed video port is free again at once), accepts one viewer and runs
// a script on its own thread. The connection stays open after the script until the server is
// destroyed; sends and pauses give up as soon as it is.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>

namespace lumora::testing {

class Peer {
 public:
  Peer(SOCKET socket, const std::atomic<bool>& stop) : socket_(socket), stop_(stop) {}
  // False once the viewer is gone or the server is being ended.
  bool send(std::span<const std::uint8_t> bytes);
  bool pause(std::chrono::milliseconds time);

 private:
  SOCKET socket_;
  const std::atomic<bool>& stop_;
};

using Script = std::function<void(Peer&)>;

class ScriptedServer {
 public:
  ScriptedServer(std::uint16_t port, Script script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  bool listening() const { return listener_ != INVALID_SOCKET; }
  // Winsock's error when it could not listen.
  int error() const { return error_; }
  bool accepted() const { return accepted_.load(); }
  bool scriptDone() const { return done_.load(); }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  int error_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> accepted_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A file receiver that takes its bytes slowly: it listens on a port of 127.0.0.1 with a small
// receive buffer, accepts one sender and reads a little at a time until the sender closes.
class SlowReceiver {
 public:
  explicit SlowReceiver(std::uint16_t port);
  ~SlowReceiver();
  SlowReceiver(const SlowReceiver&) = delete;
  SlowReceiver& operator=(const SlowReceiver&) = delete;

  bool listening() const { return listener_ != INVALID_SOCKET; }
  std::size_t received() const { return received_.load(); }
  bool senderClosed() const { return closed_.load(); }
  // Reads as fast as it can from now on.
  void hurry() { hurry_ = true; }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<bool> stop_{false}, hurry_{false}, closed_{false};
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};

// Starts Winsock 2.2 for the test program; false when it cannot be started.
bool startWinsock();

}  // namespace lumora::testing
