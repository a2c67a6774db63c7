// A person's eyes and hands on a test's own GNOME session, through mutter's own D-Bus
// interfaces (org.gnome.Mutter.ScreenCast and org.gnome.Mutter.RemoteDesktop), which ask no
// consent: the monitor's picture as PipeWire frames, the pointer moved to a point of it and the
// left button clicked. Reaches every window, the portal's own dialogs included.
// Talks only to the bus and PipeWire socket it is given (the session's, never the test's own).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zoo/platform/portal/frame_pixels.h"

namespace testsupport {

class MutterDesktop {
 public:
  // `busAddress`: the session's bus; `pipewireSocket`: the path of its PipeWire socket.
  MutterDesktop(const std::string& busAddress, const std::string& pipewireSocket);
  ~MutterDesktop();
  MutterDesktop(const MutterDesktop&) = delete;
  MutterDesktop& operator=(const MutterDesktop&) = delete;

  // True once the first frame has come; otherwise error() says what failed.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The newest frame of the monitor (kept: mutter sends frames only on change).
  const zoo::Frame& frame();
  std::uint64_t frameCount() const;
  bool waitForFrameAfter(std::uint64_t count, std::chrono::milliseconds timeout);

  // Buttons are evdev codes.
  static constexpr int kLeftButton = 0x110;
  static constexpr int kRightButton = 0x111;
  void movePointer(int x, int y);
  // mutter 43 sometimes holds back the last change of a burst until the next change: moving the
  // pointer a pixel and back makes it record the screen again.
  void nudge();
  // A button (the left one unless told) down and up at (x, y) of the monitor.
  void click(int x, int y, int button = kLeftButton);
  // A key by its X keysym, pressed and released; the `held` keysyms are held around it.
  void key(unsigned keysym, const std::vector<unsigned>& held = {});

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::string error_;
};

}  // namespace testsupport
