// A listening TCP socket on 127.0.0.1 for tests and benchmarks, on a given port or an
// ephemeral one; the servers of the test folders take their connections from it. POSIX sockets
// (posix/) or Winsock (win32/); a socket is an int: Windows gives handles that fit in 32 bits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

class LoopbackListener {
 public:
  // 0: an ephemeral port. The address is reused, so a fixed port is free again at once.
  // `receiveBuffer` (bytes, 0: the system's) is what accepted connections start with: a small
  // one makes a sender's writes wait early. `backlog` is the length of the queue of connections
  // not yet accepted that listen() is asked for.
  explicit LoopbackListener(std::uint16_t port = 0, int receiveBuffer = 0, int backlog = 4);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool listening() const { return fd_ >= 0; }
  // The system's error (errno, or Winsock's) when it could not listen.
  int error() const { return error_; }
  std::uint16_t port() const { return port_; }

  // The next connection (the caller closes it); waits as long as it takes. -1 on an error.
  int accept();
  // The next connection within `timeout`; -1 when none came, or when `wakeFd` (if not -1)
  // became readable first.
  int acceptWithin(std::chrono::milliseconds timeout, int wakeFd = -1);
  // A connection is waiting to be accepted.
  bool connectionWaiting() const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  int error_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t unusedPort();

// Reads `fd` until the close, or only `limit` bytes, then closes it.
std::string receiveAll(int fd, std::size_t limit = SIZE_MAX);

}  // namespace testsupport
