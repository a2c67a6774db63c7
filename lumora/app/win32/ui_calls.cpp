#include "lumora/app/win32/ui_calls.h"

#include <utility>

namespace lumora {

namespace {
constexpr wchar_t kClassName[] = L"LumoraUiCalls";
constexpr UINT kRunQueued = WM_APP + 1;

void registerClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}
}  // namespace

UiCalls::UiCalls() {
  registerClass();
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UiCalls::WindowProc));
  } else {
    shutDown_ = true;  // no way to reach the user-interface thread: every call returns at once
  }
}

UiCalls::~UiCalls() {
  shutDown();
  if (window_) DestroyWindow(window_);  // its queued messages go with it
}

bool UiCalls::enqueue(std::function<void()> work, std::shared_ptr<bool> done) {
  // Under the lock, so that shutDown() and the destructor never race the post.
  std::lock_guard lock(mutex_);
  if (shutDown_) return false;
  queue_.push_back({std::move(work), std::move(done)});
  if (!PostMessageW(window_, kRunQueued, 0, 0)) {
    queue_.pop_back();
    return false;
  }
  return true;
}

bool UiCalls::call(std::function<void()> work) {
  auto done = std::make_shared<bool>(false);
  if (!enqueue(std::move(work), done)) return false;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return *done || shutDown_; });
  return *done;
}

void UiCalls::post(std::function<void()> work) {
  enqueue(std::move(work), nullptr);
}

// One message may find several items, and a later message none; each item runs once. Work that
// runs a modal loop (a message box) lets the next items run inside it.
void UiCalls::runQueued() {
  for (;;) {
    Item item;
    {
      std::lock_guard lock(mutex_);
      if (shutDown_ || queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    item.work();
    if (item.done) {
      std::lock_guard lock(mutex_);
      *item.done = true;
      changed_.notify_all();
    }
  }
}

void UiCalls::shutDown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  queue_.clear();
  changed_.notify_all();
}

bool UiCalls::isShutDown() const {
  std::lock_guard lock(mutex_);
  return shutDown_;
}

LRESULT CALLBACK UiCalls::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunQueued) {
    if (auto* self = reinterpret_cast<UiCalls*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      self->runQueued();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace lumora
