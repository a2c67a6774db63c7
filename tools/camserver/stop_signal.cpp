/*
 * Backs the stop flag with a non-blocking eventfd counter. SIGINT and SIGTERM reach the registered
 * StopSignal through an atomic pointer, because a signal handler can use nothing else.
 */
#include "tools/camserver/stop_signal.h"

#include <signal.h>
#include <sys/eventfd.h>

#include <cstdint>

namespace camserver {

StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopSignal::trigger() {
  triggered_.store(true);
  std::uint64_t one = 1;
  // Adds 1 to the counter, which nothing ever reads back, so the descriptor stays readable once
  // triggered. Repeated triggers only raise the count, and the write's result is ignored.
  [[maybe_unused]] auto n = ::write(fd_.get(), &one, sizeof one);
}

namespace {
std::atomic<StopSignal*> signalTarget{nullptr};

extern "C" void onTerminationSignal(int) {
  if (StopSignal* stop = signalTarget.load()) stop->trigger();
}
}  // namespace

void stopOnTerminationSignals(StopSignal& stop) {
  signalTarget.store(&stop);
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A send to a socket whose peer has gone then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace camserver
