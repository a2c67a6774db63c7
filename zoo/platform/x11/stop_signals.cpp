#include "zoo/platform/x11/stop_signals.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zoo {
namespace {

std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int sig) {
  receivedSignal.store(sig);
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a pause in progress is cut short
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopSignals::sleep(int milliseconds) {
  using namespace std::chrono;
  auto deadline = steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // A signal handler can only set a flag, so the pause looks at it every 20 ms.
  while (receivedSignal.load() == 0) {
    auto left = deadline - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(std::min<steady_clock::duration>(left, 20ms));
  }
  return false;
}

int StopSignals::exitStatus() const {
  int sig = receivedSignal.load();
  return sig ? 128 + sig : 0;
}

}  // namespace zoo
