// A one-way stop flag that threads can also wait on with poll(): once triggered, its
// descriptor stays readable. Triggering is async-signal-safe, so SIGINT and SIGTERM can set it.
// Threading: trigger() and triggered() may be called from any thread or a signal handler.
#pragma once

#include <atomic>

#include "tools/camserver/unique_fd.h"

namespace camserver {

class StopSignal {
 public:
  StopSignal();
  void trigger();
  bool triggered() const { return triggered_.load(); }
  // Readable once triggered; include it in every poll() that may wait.
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::atomic<bool> triggered_{false};
};

// Makes SIGINT and SIGTERM trigger `stop` and ignores SIGPIPE. `stop` must outlive the process's
// use of these signals.
void stopOnTerminationSignals(StopSignal& stop);

}  // namespace camserver
