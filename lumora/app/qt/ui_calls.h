// Calls from a worker thread into the user-interface thread: each waits until the work has run
// there, or returns at once once shutDown() has been called.
// Threading: call() from any thread but the user-interface thread; post() from any thread;
// shutDown() from the user-interface thread.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace lumora {

class UiCalls {
 public:
  // `context` lives on the user-interface thread and outlives every call.
  explicit UiCalls(QObject& context);

  // Runs `work` there and waits; false when shut down before it ran.
  bool call(std::function<void()> work);
  // Queues `work` there without waiting.
  void post(std::function<void()> work);
  // Makes every waiting and later call return at once.
  void shutDown();
  bool isShutDown() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool shutDown = false;
  };
  QObject& context_;
  std::shared_ptr<State> state_;
};

}  // namespace lumora
