// Reconnecting after the video connection is lost: the waits between tries, and the switch the
// user turns, with the wait itself, which the switch and the session's stop end early.
// Threading: ReconnectBackoff belongs to the receive thread. ReconnectSwitch's setEnabled,
// enabled and stop may be called from any thread; wait() on the receive thread only.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace lumora {

// The waits before the first tries after a loss, then the wait before each later one.
inline constexpr std::array<std::chrono::seconds, 4> kFirstReconnectWaits{
    std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4),
    std::chrono::seconds(8)};
inline constexpr std::chrono::seconds kLaterReconnectWait{10};

class ReconnectBackoff {
 public:
  // The wait before the next try; each call is one more try.
  std::chrono::seconds nextWait();
  // A frame came in: the next loss starts again from the first wait.
  void reset() { tries_ = 0; }

 private:
  std::size_t tries_ = 0;
};

// The time a wait is measured in; the tests' clock moves only when waited on.
class WaitClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~WaitClock() = default;
  virtual TimePoint now() = 0;
  // Waits on `wake` until `deadline` or a notification (it may also return early); `lock`
  // holds wake's mutex on entry and on return.
  virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         TimePoint deadline) = 0;
};

// The steady clock of the running program.
WaitClock& steadyWaitClock();

enum class ReconnectWaitEnd { TryAgain, TurnedOff, Stopped };

class ReconnectSwitch {
 public:
  explicit ReconnectSwitch(bool enabled, WaitClock& clock = steadyWaitClock());

  void setEnabled(bool on);
  bool enabled() const;
  // The session ends: a wait ends at once, and so does every later one.
  void stop();
  bool stopped() const;

  // Waits `length` unless turned off or stopped first. showRemaining gets the whole seconds
  // left (rounded up) at the start and at each whole second after it, called without the lock.
  ReconnectWaitEnd wait(std::chrono::seconds length, const std::function<void(int)>& showRemaining);

 private:
  WaitClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool enabled_;
  bool stopped_ = false;
};

}  // namespace lumora
