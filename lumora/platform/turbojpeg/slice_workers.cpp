/*
 * Runs the parts of one job on the calling thread and a fixed set of helpers that share one mutex.
 * run() publishes the part, the count and a new job number, then takes parts itself; helpers woken
 * by the new job number take parts through the same runNextPart until none are left. The lock is
 * released while each part runs, and run() returns once no part is still running.
 */
#include "lumora/platform/turbojpeg/slice_workers.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>

#include "lumora/core/decode_threads.h"

namespace lumora {

SliceWorkers::SliceWorkers(int helpers) {
  threads_.reserve(std::size_t(std::max(helpers, 0)));
  // Helper slots start at 1, leaving slot 0 to the caller of run().
  for (int i = 0; i < helpers; ++i) threads_.emplace_back([this, i] { helperLoop(i + 1); });
}

SliceWorkers::~SliceWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workArrived_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool SliceWorkers::runNextPart(std::unique_lock<std::mutex>& lock, int slot) {
  if (next_ >= count_) return false;
  const int index = next_++;
  ++running_;
  const auto* part = part_;
  lock.unlock();
  (*part)(slot, index);
  lock.lock();
  // Notifies only when the last running part ends and none are left to take.
  if (--running_ == 0 && next_ >= count_) partsDone_.notify_all();
  return true;
}

void SliceWorkers::run(int count, const std::function<void(int, int)>& part) {
  std::unique_lock lock(mutex_);
  part_ = &part;
  count_ = count;
  next_ = 0;
  ++job_;
  // With no helpers or a single part, the caller runs everything and wakes no one.
  if (!threads_.empty() && count > 1) workArrived_.notify_all();
  while (runNextPart(lock, 0)) {
  }
  partsDone_.wait(lock, [this] { return running_ == 0; });
  part_ = nullptr;
  count_ = 0;
}

void SliceWorkers::helperLoop(int slot) {
  std::unique_lock lock(mutex_);
  std::uint64_t seen = 0;
  for (;;) {
    // A helper that wakes after run() has returned finds count_ at 0 and takes nothing.
    workArrived_.wait(lock, [&] { return stopping_ || job_ != seen; });
    if (stopping_) return;
    seen = job_;
    while (runNextPart(lock, slot)) {
    }
  }
}

int sliceHelperCount(int cap) {
  cpu_set_t set;
  CPU_ZERO(&set);
  int processors = 1;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    processors = CPU_COUNT(&set);
  else
    processors = int(std::max(1u, std::thread::hardware_concurrency()));
  // LUMORA_DECODE_THREADS counts the slices' threads too: 1 leaves every frame to one thread.
  if (auto threads = decodeThreadSetting(std::getenv(kDecodeThreadsVariable)))
    processors = int(*threads);
  // For example, 4 processors with a cap of 7 give 3 helpers, and 1 processor gives 0.
  return std::clamp(processors - 1, 0, cap);
}

}  // namespace lumora
