// The helper threads of slice decoding: every part of every job runs once, a slot never runs
// two parts at once, run() returns only after its last part, and the threads end with the
// object whether or not they ever had work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "lumora/platform/turbojpeg/slice_workers.h"

namespace lumora {
namespace {

TEST(SliceWorkers, EveryPartRunsOnceOnOneSlotAtATimeAndRunReturnsAfterTheLast) {
  for (int helpers : {0, 1, 3}) {
    SCOPED_TRACE("helpers " + std::to_string(helpers));
    SliceWorkers workers(helpers);
    ASSERT_EQ(workers.slots(), helpers + 1);
    std::vector<std::atomic<int>> busy(static_cast<std::size_t>(workers.slots()));
    std::atomic<bool> overlapped{false}, badSlot{false};
    for (int job = 0; job < 300; ++job) {
      const int count = 1 + job % 7;
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::atomic<int> finished{0};
      workers.run(count, [&](int slot, int index) {
        if (slot < 0 || slot >= workers.slots()) {
          badSlot = true;
          return;
        }
        if (busy[std::size_t(slot)].fetch_add(1) != 0) overlapped = true;
        if (job % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        runs[std::size_t(index)].fetch_add(1);
        busy[std::size_t(slot)].fetch_sub(1);
        finished.fetch_add(1);
      });
      ASSERT_EQ(finished.load(), count) << "job " << job;
      for (int i = 0; i < count; ++i) ASSERT_EQ(runs[std::size_t(i)].load(), 1) << "job " << job;
    }
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(badSlot);
  }
}

TEST(SliceWorkers, PartsRunOnTheHelpersBesideTheCaller) {
  SliceWorkers workers(2);
  // Three parts that each wait for the others: they can only all finish side by side.
  std::atomic<int> arrived{0};
  std::atomic<bool> alone{false};
  workers.run(3, [&](int, int) {
    arrived.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived.load() < 3)
      if (std::chrono::steady_clock::now() > deadline) {
        alone = true;
        return;
      }
  });
  EXPECT_FALSE(alone);
}

// The threads of this process, as the kernel lists them.
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

TEST(SliceWorkers, ThreadsStartWithTheObjectAndAreGoneWhenItIs) {
  const int before = threadCount();
  for (int round = 0; round < 10; ++round) {
    {
      SliceWorkers idle(3);
      SliceWorkers used(2);
      used.run(4, [](int, int) {});
      EXPECT_EQ(threadCount(), before + 5);
    }
    EXPECT_EQ(threadCount(), before);
  }
}

}  // namespace
}  // namespace lumora
