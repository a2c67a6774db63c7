#include "scripted_server.h"

#include <ws2tcpip.h>

namespace lumora::testing {
namespace {

// Waits up to `ms` for `s` to be readable (a connection to accept) or writable.
bool ready(SOCKET s, bool write, long ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Splits the wait into seconds and microseconds: 1050 ms gives {1, 50000}.
  timeval t{ms / 1000, (ms % 1000) * 1000};
  // Winsock ignores select's first argument; the one socket goes in the read or the write set, and
  // only a count above zero means ready, not a timeout or an error.
  return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &t) > 0;
}

}  // namespace

bool startWinsock() {
  WSADATA data;
  // Asks for Winsock 2.2; any non-zero result counts as failure.
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

bool Peer::send(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Checked before every poll, so a server being destroyed ends a long send within about one 50
    // ms wait.
    if (stop_.load()) return false;
    // Not writable yet: loops back to the stop check instead of blocking in send.
    if (!ready(socket_, true, 50)) continue;
    // At most 64 KiB per call keeps the count within an int; a partial send moves done on by what
    // went out, e.g. 100000 bytes go as 65536 then 34464.
    const int n = ::send(socket_, reinterpret_cast<const char*>(bytes.data() + done),
                         int(std::min<std::size_t>(bytes.size() - done, 65536)), 0);
    // Zero or SOCKET_ERROR: the viewer closed or reset the connection.
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool Peer::pause(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    if (stop_.load()) return false;
    // Sleeps in 5 ms steps so a stop set mid-pause is seen quickly rather than after the whole
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A stop set during the last sleep still reports failure.
  return !stop_.load();
}

namespace {

// A listening socket on 127.0.0.1:`port`, the address reused; `receiveBuffer` (0: the
// system's) is what accepted connections start with.
SOCKET listenOn(std::uint16_t port, int receiveBuffer = 0) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  if (receiveBuffer > 0)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
               sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  // A backlog of 4 is enough for the one connection that is accepted.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) {
    // closesocket may overwrite the last error, so it is saved and restored for the caller's
    // WSAGetLastError.
    const int error = WSAGetLastError();
    closesocket(s);
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

ScriptedServer::ScriptedServer(std::uint16_t port, Script script) {
  listener_ = listenOn(port);
  if (listener_ == INVALID_SOCKET) {
    // No thread is started, so listening() is false and the destructor has nothing to join.
    error_ = WSAGetLastError();
    return;
  }
  // The lambda captures this, so the server must outlive the thread; the destructor's join keeps
  // that rule.
  thread_ = std::thread([this, script = std::move(script)] {
    SOCKET viewer = INVALID_SOCKET;
    while (!stop_.load() && viewer == INVALID_SOCKET)
      if (ready(listener_, false, 50)) viewer = accept(listener_, nullptr, nullptr);
    // Stopped before any viewer connected: the script never runs and accepted() stays false.
    if (viewer == INVALID_SOCKET) return;
    accepted_ = true;
    // Nagle is turned off so each scripted send leaves at once, keeping the script's timing
    // between sends.
    BOOL noDelay = TRUE;
    setsockopt(viewer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    Peer peer(viewer, stop_);
    script(peer);
    done_ = true;
    // Hold the connection (reading what the viewer sends) until the test ends.
    while (!stop_.load()) {
      if (!ready(viewer, false, 50)) continue;
      char buffer[4096];
      // Data is discarded; zero or an error means the viewer closed, which ends the hold early.
      if (recv(viewer, buffer, sizeof buffer, 0) <= 0) break;
    }
    closesocket(viewer);
  });
}

ScriptedServer::~ScriptedServer() {
  // Set before the join so the thread's loops leave; the listener is closed only once nothing
  // polls it.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

SlowReceiver::SlowReceiver(std::uint16_t port) {
  // The small buffer means the socket takes in little of the sender's data, so the sender's writes
  // stall.
  listener_ = listenOn(port, 4096);
  if (listener_ == INVALID_SOCKET) return;
  thread_ = std::thread([this] {
    SOCKET sender = INVALID_SOCKET;
    while (!stop_.load() && sender == INVALID_SOCKET)
      if (ready(listener_, false, 50)) sender = accept(listener_, nullptr, nullptr);
    if (sender == INVALID_SOCKET) return;
    while (!stop_.load()) {
      if (!ready(sender, false, 50)) continue;
      char buffer[65536];
      // Normally 1024 bytes per read with a 20 ms sleep, at most about 50 KiB a second; after
      // hurry() up to 64 KiB per read with no sleep.
      const int n = recv(sender, buffer, hurry_.load() ? int(sizeof buffer) : 1024, 0);
      if (n <= 0) {
        // A zero or failed read counts as the sender closing.
        closed_ = true;
        break;
      }
      received_ += std::size_t(n);
      if (!hurry_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    closesocket(sender);
  });
}

SlowReceiver::~SlowReceiver() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

}  // namespace lumora::testing
