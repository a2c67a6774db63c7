// A fixed set of helper threads that run the parts of one job beside the calling thread: the
// slices of one frame. Threads start with the object and are joined when it is destroyed; they
// wait for work and for nothing else, so a stalled stream keeps none of them busy or alive.
// Threading: run() is called from one thread at a time (the owner's).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

class SliceWorkers {
 public:
  // `helpers` threads beside the caller of run().
  explicit SliceWorkers(int helpers);
  ~SliceWorkers();
  SliceWorkers(const SliceWorkers&) = delete;
  SliceWorkers& operator=(const SliceWorkers&) = delete;

  // The threads that take part in run(): the caller and the helpers.
  int slots() const { return int(threads_.size()) + 1; }

  // Calls part(slot, index) once for every index below `count`, spread over the calling thread
  // (slot 0) and the helpers (slots 1 on); a slot runs one part at a time. Returns when every
  // part has returned.
  void run(int count, const std::function<void(int slot, int index)>& part);

 private:
  void helperLoop(int slot);
  // Takes the next part of the current job and runs it; false when none is left.
  bool runNextPart(std::unique_lock<std::mutex>& lock, int slot);

  std::mutex mutex_;
  std::condition_variable workArrived_;
  std::condition_variable partsDone_;
  const std::function<void(int, int)>* part_ = nullptr;
  int count_ = 0;
  int next_ = 0;
  int running_ = 0;
  std::uint64_t job_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// How many threads help a decode: the processors this process may run on (or the count the
// LUMORA_DECODE_THREADS variable sets), less the caller's, at most `cap`.
int sliceHelperCount(int cap);

}  // namespace lumora
