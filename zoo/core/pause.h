// The bot's pauses and the request to stop that cuts them short. The screen only reads and
// clicks; how a stop is asked for (signals, a console-control handler) is this seam's business.
// Threading: sleep() is called from the bot's one thread; a stop may be requested from any
// thread or signal context, and makes the pause in progress, and every later one, return false.
#pragma once

namespace zoo {

class Pause {
 public:
  virtual ~Pause() = default;

  // Waits `milliseconds`; false when the bot has been asked to stop, before or meanwhile.
  virtual bool sleep(int milliseconds) = 0;
};

}  // namespace zoo
