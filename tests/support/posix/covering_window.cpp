/*
 * Shows a bare top-level window over part of another window, on a display connection of its own,
 * for as long as the object lives.
 */
#include "covering_window.h"

#include <X11/Xlib.h>

namespace testsupport {

CoveringWindow::CoveringWindow(const std::string& displayName, unsigned long under, int x, int y,
                               int width, int height)
    : x_(displayName, true) {
  if (!x_.ok()) return;
  Display* d = x_.get();
  int rootX = 0, rootY = 0;
  Window child = 0;
  // The rectangle is given in `under`'s coordinates, but the new window is a child of the root, so
  // its position is translated first.
  XTranslateCoordinates(d, under, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
  XSetWindowAttributes attributes{};
  // Override-redirect keeps the window manager from moving or framing it, so it lands exactly over
  // the region.
  attributes.override_redirect = True;
  attributes.background_pixel = 0xFF00FF;
  window_ = XCreateWindow(d, DefaultRootWindow(d), rootX, rootY, unsigned(width), unsigned(height),
                          0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, window_);
  XSync(d, False);
}

CoveringWindow::~CoveringWindow() {
  if (!x_.ok() || !window_) return;
  XDestroyWindow(x_.get(), window_);
  XSync(x_.get(), False);
}

}  // namespace testsupport
