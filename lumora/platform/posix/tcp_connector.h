// The TCP client connection that the video stream and the file transfer share: getaddrinfo
// with AF_INET (the first IPv4 answer), a non-blocking connect, and cancellation from another
// thread through a wake pipe. After cancel() every connect fails at once, every wait for a
// socket returns false, and every socket made blocking is shut down, so its receives return
// as closed.
// Threading: connect() and the sockets on one thread each; cancel() from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace lumora {

struct TcpCancelState;

// One connected socket; closed when destroyed.
class TcpSocket {
 public:
  TcpSocket(int fd, std::shared_ptr<TcpCancelState> cancel);
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  int fd() const { return fd_; }
  // Waits until the socket is ready for `events` (poll's POLLIN, POLLOUT); false when the wait
  // failed or the connector was cancelled.
  bool waitReady(short events) const;
  // The same within `timeout`. With no `events` it only waits out the time, unless cancelled.
  enum class Wait { Ready, TimedOut, Failed };
  Wait waitReadyWithin(short events, std::chrono::milliseconds timeout) const;

 private:
  int fd_;
  std::shared_ptr<TcpCancelState> cancel_;
};

class TcpConnector {
 public:
  // Blocking: the socket blocks once connected, and cancel() shuts it down. NonBlocking: it
  // stays non-blocking, for a writer that waits with waitReady().
  enum class Mode { Blocking, NonBlocking };

  TcpConnector();
  ~TcpConnector();
  TcpConnector(const TcpConnector&) = delete;
  TcpConnector& operator=(const TcpConnector&) = delete;

  // A socket connected to `address` (dotted IPv4, else a host name whose first IPv4 answer is
  // used) on `port`; null when it cannot be resolved or connected, or after cancel(). The
  // socket may outlive the connector.
  std::unique_ptr<TcpSocket> connect(const std::string& address, std::uint16_t port, Mode mode);
  void cancel();

 private:
  std::shared_ptr<TcpCancelState> cancel_;
};

}  // namespace lumora
