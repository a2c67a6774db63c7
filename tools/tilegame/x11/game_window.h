// The game's window on X11: an override-redirect window (no window manager moves or decorates
// it) at a fixed screen position, showing a picture with XPutImage, reporting exposures and
// button presses. Any TrueColor visual; the picture is converted to the visual's layout.
// Single-threaded: used from the game's main loop only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/tilegame/render/image.h"

namespace tilegame {

struct WindowEvent {
  enum class Kind { Exposed, LeftPress, RightPress } kind;
  int x = 0;  // window coordinates of a press
  int y = 0;
};

class GameWindow {
 public:
  // Opens $DISPLAY and maps a width x height window with its top-left at (left, top) on the
  // screen; null with the reason in `error` when that fails.
  static std::unique_ptr<GameWindow> open(int left, int top, int width, int height,
                                          std::string& error);
  ~GameWindow();

  // Draws `picture` (the window's size) and waits until the X server has done it.
  void show(const Image& picture);

  // The X connection's descriptor, to wait on with poll().
  int connectionFd() const;
  // The next event already received, if any; reads what the connection has buffered.
  std::optional<WindowEvent> nextEvent();

  struct State;

 private:
  explicit GameWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tilegame
