// Runs one thread per connection and joins the finished ones, so a long-running server does
// not collect dead threads. Threading: owned and driven by the accepting thread.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace camserver {

class ConnectionThreads {
 public:
  ~ConnectionThreads() { joinAll(); }
  void start(std::function<void()> work);
  // Joins the threads whose work has returned.
  void reap();
  void joinAll();
  std::size_t running();

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Entry> entries_;
};

}  // namespace camserver
