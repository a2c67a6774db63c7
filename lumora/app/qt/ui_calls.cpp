/*
 * Runs work on the QObject's thread through queued invocations. Each queued lambda holds its own
 * copy of the shared State (mutex, condition variable and shut-down flag). call() waits until its
 * work has set a finished flag or until shutDown() wakes every waiter.
 */
#include "lumora/app/qt/ui_calls.h"

namespace lumora {

UiCalls::UiCalls(QObject& context) : context_(context), state_(std::make_shared<State>()) {}

bool UiCalls::call(std::function<void()> work) {
  auto finished = std::make_shared<bool>(false);
  {
    std::lock_guard lock(state_->mutex);
    // The flag is checked under the same lock as the queuing, so no work is queued once shutDown
    // has returned.
    if (state_->shutDown) return false;
    QMetaObject::invokeMethod(
        &context_,
        [state = state_, finished, work = std::move(work)] {
          {
            std::lock_guard lock(state->mutex);
            // Work that was queued before shutDown but runs after it is skipped; its caller has
            // already been woken.
            if (state->shutDown) return;
          }
          work();
          std::lock_guard lock(state->mutex);
          *finished = true;
          state->changed.notify_all();
        },
        Qt::QueuedConnection);
  }
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return *finished || state_->shutDown; });
  // This returns false when woken by shutDown before the work finished.
  return *finished;
}

void UiCalls::post(std::function<void()> work) {
  std::lock_guard lock(state_->mutex);
  if (state_->shutDown) return;
  QMetaObject::invokeMethod(
      &context_,
      [state = state_, work = std::move(work)] {
        {
          std::lock_guard lock(state->mutex);
          if (state->shutDown) return;
        }
        work();
      },
      Qt::QueuedConnection);
}

void UiCalls::shutDown() {
  std::lock_guard lock(state_->mutex);
  state_->shutDown = true;
  state_->changed.notify_all();
}

bool UiCalls::isShutDown() const {
  std::lock_guard lock(state_->mutex);
  return state_->shutDown;
}

}  // namespace lumora
