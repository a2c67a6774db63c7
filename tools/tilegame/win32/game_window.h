// The game's window on Windows: a borderless top-level window (no frame or caption) at a fixed
// screen position, showing a picture with SetDIBitsToDevice, reporting button presses.
// Single-threaded: used from the game's main thread only; stopFromAnyThread() excepted.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/tilegame/render/image.h"

namespace tilegame {

struct WindowEvent {
  enum class Kind { LeftPress, RightPress } kind;
  int x = 0;  // window coordinates of the press
  int y = 0;
};

class GameWindow {
 public:
  // Shows a width x height window with its top-left at (left, top) on the screen; null with
  // the reason in `error` when that fails.
  static std::unique_ptr<GameWindow> open(int left, int top, int width, int height,
                                          std::string& error);
  ~GameWindow();

  // Draws `picture` (the window's size) at once; repaints it whenever the window is uncovered.
  void show(const Image& picture);

  // Waits for the next press; nothing once the window has been closed or stopped.
  std::optional<WindowEvent> waitEvent();

  // Closes the window from any thread (a console-control handler): waitEvent() returns nothing.
  static void stopFromAnyThread();

  struct State;

 private:
  explicit GameWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tilegame
