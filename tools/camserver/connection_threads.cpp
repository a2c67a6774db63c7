/*
 * Runs each connection on its own std::thread, whose wrapper sets a shared done flag after the
 * work returns. reap joins and drops only flagged entries, so it never waits on running work.
 */
#include "tools/camserver/connection_threads.h"

namespace camserver {

void ConnectionThreads::start(std::function<void()> work) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  entries_.push_back({std::thread([work = std::move(work), done] {
                        work();
                        done->store(true);
                      }),
                      done});
}

void ConnectionThreads::reap() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ConnectionThreads::joinAll() {
  for (auto& e : entries_) e.thread.join();
  entries_.clear();
}

std::size_t ConnectionThreads::running() {
  // The count therefore excludes threads that have already finished.
  reap();
  return entries_.size();
}

}  // namespace camserver
