/*
 * Sends fake key and button events through XTEST on a connection of its own. Each key or character
 * is a press and a release followed by XSync, so the server has taken it before the call returns;
 * typing pauses 2 ms between characters, and a click moves the pointer, waits, then presses.
 */
#include "x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace testsupport {
XInput::XInput(const std::string& displayName) : x_(displayName, false) {}

bool XInput::key(const std::string& keysymName) {
  ::Display* d = x_.get();
  const KeySym sym = XStringToKeysym(keysymName.c_str());
  // XKeysymToKeycode gives 0 when no key of this keyboard produces the keysym, and that 0 becomes
  // false.
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (code == 0) return false;
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
  return true;
}

bool XInput::type(const std::string& text) {
  ::Display* d = x_.get();
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    const char name[2] = {c, 0};
    // Keysym names for these four are words such as slash and underscore, so the one-character
    // name would find no keysym.
    const KeySym sym = c == '/'   ? XK_slash
                       : c == '.' ? XK_period
                       : c == '-' ? XK_minus
                       : c == '_' ? XK_underscore
                                  : XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) return false;
    // Shift is chosen from the character alone, not from the keyboard map: only capitals and '_'
    // get it.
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
  x_.movePointer(window, x, y);
  XSync(x_.get(), False);
}

void XInput::click(unsigned long window, int x, int y, int button) {
  ::Display* d = x_.get();
  movePointer(window, x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
  // The time argument of XTEST is a delay in milliseconds, so the release comes 50 ms after the
  // press.
  XTestFakeButtonEvent(d, unsigned(button), False, 50);
  XSync(d, False);
}

}  // namespace testsupport
