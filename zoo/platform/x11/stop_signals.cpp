#include "stop_signals.h"

#include <signal.h>

#include <atomic>

namespace zoo {
namespace {

std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int sig) {
  receivedSignal.store(sig);
}

}  // namespace

void installStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a pause in progress is cut short
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() {
  return receivedSignal.load() != 0;
}
int stopSignal() {
  return receivedSignal.load();
}

}  // namespace zoo
