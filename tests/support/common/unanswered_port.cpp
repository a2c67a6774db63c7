/*
 * Connects once to its own listener when it is listening, and holds that connection open until
 * destroyed.
 */
#include "unanswered_port.h"

#include "loopback_socket.h"

namespace testsupport {

UnansweredPort::UnansweredPort(std::uint16_t port) : listener_(port, 0, 0) {
  if (listener_.listening()) filler_ = connectToLoopback(port);
}

UnansweredPort::~UnansweredPort() {
  if (filler_ >= 0) closeSocket(filler_);
}

}  // namespace testsupport
