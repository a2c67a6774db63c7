// A listener on 127.0.0.1:`port` whose queue of one connection is full: the system drops each
// further connection request, so a connect to it waits and retries without an answer, as one to
// a host that never answers.
#pragma once

#include <cstdint>

#include "loopback_listener.h"

namespace testsupport {

class UnansweredPort {
 public:
  explicit UnansweredPort(std::uint16_t port);
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  // The port listens and its queue is full.
  bool ok() const { return filler_ >= 0; }
  // The system's error when the port could not listen.
  int error() const { return listener_.error(); }

 private:
  LoopbackListener listener_;
  int filler_ = -1;  // the connection that fills the queue, never accepted
};

}  // namespace testsupport
