#include "x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace testsupport {
namespace {
::Display* dpy(void* d) {
  return static_cast<::Display*>(d);
}
}  // namespace

XInput::XInput(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {}

XInput::~XInput() {
  if (display_) XCloseDisplay(dpy(display_));
}

bool XInput::key(const std::string& keysymName) {
  ::Display* d = dpy(display_);
  const KeySym sym = XStringToKeysym(keysymName.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (code == 0) return false;
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
  return true;
}

bool XInput::type(const std::string& text) {
  ::Display* d = dpy(display_);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    const char name[2] = {c, 0};
    const KeySym sym = c == '/'   ? XK_slash
                       : c == '.' ? XK_period
                       : c == '-' ? XK_minus
                       : c == '_' ? XK_underscore
                                  : XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) return false;
    const bool shifted = (c >= 'A' && c <= 'Z') || c == '_';
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void XInput::movePointer(unsigned long window, int x, int y) {
  ::Display* d = dpy(display_);
  Window child;
  int rootX = 0, rootY = 0;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
  XSync(d, False);
}

void XInput::click(unsigned long window, int x, int y, int button) {
  ::Display* d = dpy(display_);
  movePointer(window, x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
  XTestFakeButtonEvent(d, unsigned(button), False, 50);
  XSync(d, False);
}

}  // namespace testsupport
