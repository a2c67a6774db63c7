// Calls from a worker thread into the user-interface thread: the work is queued, a message to a
// message-only window of this object wakes the user-interface thread, which runs it from its
// message loop (also inside message boxes and other modal loops). call() waits until the work has
// run; after shutDown() every waiting and later call returns at once and queued work is dropped.
// Threading: construct and destroy on the user-interface thread; call() from any other thread;
// post() from any thread; shutDown() from the user-interface thread.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lumora {

class UiCalls {
 public:
  UiCalls();
  ~UiCalls();
  UiCalls(const UiCalls&) = delete;
  UiCalls& operator=(const UiCalls&) = delete;

  // Runs `work` there and waits; false when shut down before it had run.
  bool call(std::function<void()> work);
  // Queues `work` there without waiting.
  void post(std::function<void()> work);
  void shutDown();
  bool isShutDown() const;

 private:
  struct Item {
    std::function<void()> work;
    std::shared_ptr<bool> done;  // null: nobody waits for it; guarded by mutex_
  };
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool enqueue(std::function<void()> work, std::shared_ptr<bool> done);
  void runQueued();

  HWND window_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  bool shutDown_ = false;
};

}  // namespace lumora
