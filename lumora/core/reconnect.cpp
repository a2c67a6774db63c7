/*
 * ReconnectBackoff gives waits of 1, 2, 4 and 8 seconds, then 10 seconds. ReconnectSwitch guards
 * enabled_ and stopped_ with one mutex. setEnabled and stop notify changed_ so that wait()
 * rechecks both. WaitClock lets the wait run on a test clock.
 */
#include "lumora/core/reconnect.h"

namespace lumora {

std::chrono::seconds ReconnectBackoff::nextWait() {
  const std::size_t index = tries_++;
  // From the fifth call on it is 10 s; tries_ keeps rising until reset().
  return index < kFirstReconnectWaits.size() ? kFirstReconnectWaits[index] : kLaterReconnectWait;
}

namespace {
class SteadyWaitClock final : public WaitClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 TimePoint deadline) override {
    // Early returns are harmless: wait() rechecks everything after each one.
    wake.wait_until(lock, deadline);
  }
};
}  // namespace

WaitClock& steadyWaitClock() {
  static SteadyWaitClock clock;
  return clock;
}

ReconnectSwitch::ReconnectSwitch(bool enabled, WaitClock& clock)
    : clock_(clock), enabled_(enabled) {}

void ReconnectSwitch::setEnabled(bool on) {
  std::lock_guard lock(mutex_);
  enabled_ = on;
  changed_.notify_all();
}

bool ReconnectSwitch::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void ReconnectSwitch::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

bool ReconnectSwitch::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

ReconnectWaitEnd ReconnectSwitch::wait(std::chrono::seconds length,
                                       const std::function<void(int)>& showRemaining) {
  using std::chrono::seconds;
  std::unique_lock lock(mutex_);
  const WaitClock::TimePoint deadline = clock_.now() + length;
  int shown = -1;
  for (;;) {
    // Stop is checked before the switch, so a stopped session reports Stopped even when also
    // turned off.
    if (stopped_) return ReconnectWaitEnd::Stopped;
    if (!enabled_) return ReconnectWaitEnd::TurnedOff;
    const WaitClock::TimePoint now = clock_.now();
    if (now >= deadline) return ReconnectWaitEnd::TryAgain;
    const auto left = deadline - now;
    // Rounds up: 2.3 s left gives 3, and exactly 2 s gives 2.
    const int leftSeconds = int((left + seconds(1) - std::chrono::nanoseconds(1)) / seconds(1));
    // With 3 shown, the wait below lasts until deadline minus 2 s, when the count turns to 2.
    if (leftSeconds != shown) {
      shown = leftSeconds;
      lock.unlock();
      if (showRemaining) showRemaining(leftSeconds);
      lock.lock();
      continue;  // the switch may have changed meanwhile
    }
    // Up to the next whole second of the count, so that the shown count follows.
    clock_.waitUntil(lock, changed_, deadline - seconds(leftSeconds - 1));
  }
}

}  // namespace lumora
