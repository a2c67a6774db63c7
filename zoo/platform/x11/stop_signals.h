// SIGINT and SIGTERM ask the bot to stop: the pause in progress returns false within 20 ms,
// and so does every later one. The handlers are installed by the constructor (no SA_RESTART).
#pragma once

#include "zoo/platform/backends.h"

namespace zoo {

class StopSignals final : public Stop {
 public:
  StopSignals();

  bool sleep(int milliseconds) override;
  // 128 + the signal that asked to stop, or 0.
  int exitStatus() const override;
};

}  // namespace zoo
