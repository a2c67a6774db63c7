// Looking at a test's own X display from outside the program under test: top-level windows
// by title, their geometry and pixels, and the window manager's close request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "x_connection.h"

namespace testsupport {

class XWindows {
 public:
  explicit XWindows(const std::string& displayName);
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;
  bool ok() const { return x_.ok(); }

  // Mapped top-level windows whose title (_NET_WM_NAME) is `title`.
  std::vector<unsigned long> windowsTitled(const std::string& title);
  // Waits until such a window is mapped.
  std::optional<unsigned long> waitForWindow(const std::string& title,
                                             std::chrono::milliseconds timeout);
  // The top-level windows: the window manager's clients when one runs, else the root's
  // children that are no popups.
  std::vector<unsigned long> topLevelWindows();
  // The same as a set, to tell the windows that come later by.
  std::set<unsigned long> topLevelSet();
  // Waits until a top-level window not in `before` is there and `shown` holds for it.
  std::optional<unsigned long> waitForNewWindow(const std::set<unsigned long>& before,
                                                const std::function<bool(unsigned long)>& shown,
                                                std::chrono::milliseconds timeout);
  // Every mapped top-level window's title.
  std::vector<std::string> titles();

  struct Geometry {
    int x, y, width, height;
  };
  std::optional<Geometry> geometry(unsigned long window);
  // The window's pixels as 0xRRGGBB, row by row from the top.
  std::vector<std::uint32_t> pixels(unsigned long window, int x, int y, int width, int height);
  // Asks the window to close, as a window manager's close box does.
  void requestClose(unsigned long window);
  // A left click at a point of the window (through the XTEST extension).
  void click(unsigned long window, int x, int y);

 private:
  XConnection x_;
};

}  // namespace testsupport
