// The bot's screen on X11: pixels of the root window of the default screen, the cursor and the
// left button through XTest.
// Batches are served from one copy of the area: XShm when the server offers it, plain
// XGetImage otherwise. Single reads outside a batch cost one XGetImage round trip each.
// Points off the root window read as kInvalidColor. The pointer is the root's XQueryPointer, its
// screen the whole root window (the outline of every monitor together). Losing the display ends
// the process with a message on standard error.
#pragma once

#include <memory>
#include <string>

#include "zoo/core/screen.h"

namespace zoo {

class X11Screen final : public Screen {
 public:
  // Connects to $DISPLAY; null with the reason in `error` when that fails.
  static std::unique_ptr<X11Screen> open(std::string& error);
  ~X11Screen() override;

  Color getPixel(int x, int y) override;
  void beginBatch(ScreenRect area) override;
  void endBatch() override;
  std::optional<PointerReading> pointer() override;
  // Every read is of the live screen.
  int readLagMs() const override { return 0; }
  void setCursorPos(int x, int y) override;
  void leftButtonDown() override;
  void leftButtonUp() override;

  // True when the server offers XShm, so that batches are copied through shared memory.
  bool usesSharedMemory() const;

  struct State;

 private:
  explicit X11Screen(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zoo
