/*
 * Opens one Xlib connection per object and closes it in the destructor; with the tolerating flag
 * it installs an error handler that ignores every X error, and movePointer converts a window's
 * point to root coordinates before XTEST moves the pointer there.
 */
#include "x_connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace testsupport {
namespace {

int ignoreVanishedWindows(::Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

XConnection::XConnection(const std::string& displayName, bool toleratingVanishedWindows)
    : display_(XOpenDisplay(displayName.c_str())) {
  if (toleratingVanishedWindows) XSetErrorHandler(ignoreVanishedWindows);
}

XConnection::~XConnection() {
  if (display_) XCloseDisplay(display_);
}

void XConnection::movePointer(unsigned long window, int x, int y) {
  Window child;
  int rootX = 0, rootY = 0;
  // XTEST wants root coordinates: point (10, 20) of a window whose origin sits at (100, 50) of the
  // root becomes (110, 70).
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                        &child);
  XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
}

}  // namespace testsupport
