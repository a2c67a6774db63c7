/*
 * Covers a display with a full-screen override-redirect window tiled by a two-colour 2 x 2
 * checkerboard, which is left on the server after the helper's own connection closes, and installs
 * an X error handler that ignores every error.
 */
#include "x_helpers.h"

#include <X11/Xlib.h>

namespace testsupport {

namespace {

// The signature's colours as 0xRRGGBB pixel values of a 24-bit TrueColor screen.
constexpr unsigned long kSignatureA = 0xF6F1C6;  // 246, 241, 198
constexpr unsigned long kSignatureB = 0xFBFFE8;  // 251, 255, 232

int ignoreError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

void ignoreXErrors() {
  XSetErrorHandler(ignoreError);
}

bool coverWithSignature(const std::string& displayName) {
  Display* d = XOpenDisplay(displayName.c_str());
  if (!d) return false;
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const unsigned width = unsigned(DisplayWidth(d, screen));
  const unsigned height = unsigned(DisplayHeight(d, screen));
  // The tile takes the screen's default depth, which a background pixmap must share with the
  // window it fills.
  Pixmap tile = XCreatePixmap(d, root, 2, 2, unsigned(DefaultDepth(d, screen)));
  GC gc = XCreateGC(d, tile, 0, nullptr);
  // Diagonal cells match, so the tile repeats as a checkerboard with a period of two pixels both
  // ways.
  const unsigned long pattern[2][2] = {{kSignatureA, kSignatureB}, {kSignatureB, kSignatureA}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      XSetForeground(d, gc, pattern[y][x]);
      XDrawPoint(d, tile, gc, x, y);
    }
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = tile;
  // Override-redirect keeps a window manager from framing or moving it, so it covers exactly the
  // origin to the screen's size.
  attributes.override_redirect = True;
  Window w = XCreateWindow(d, root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
  XMapRaised(d, w);
  // RetainPermanent keeps the window and its pixmap on the server after XCloseDisplay; otherwise
  // they would go with the connection.
  XSetCloseDownMode(d, RetainPermanent);
  XFreeGC(d, gc);
  // XSync waits until the server has handled every request, so the window is mapped before this
  // returns.
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

}  // namespace testsupport
