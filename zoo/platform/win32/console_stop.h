// Ctrl+C, Ctrl+Break and closing the console ask the bot to stop (SetConsoleCtrlHandler): the
// pause in progress returns false at once, and so does every later one. For a closing console
// the handler holds on until main has returned, so that the last lines are written whole.
#pragma once

#include "zoo/platform/backends.h"

namespace zoo {

class ConsoleStop final : public Stop {
 public:
  ConsoleStop();
  ~ConsoleStop() override;

  bool sleep(int milliseconds) override;
  // STATUS_CONTROL_C_EXIT after a stop, as a console program ended by Ctrl+C gives; else 0.
  int exitStatus() const override;
};

}  // namespace zoo
