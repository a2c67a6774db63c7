// A person's keyboard and mouse on a test's own X display, through the XTEST extension:
// keys by their keysym names ("Return", "Escape", "i"), clicks at a point of a window.
#pragma once

#include <string>

#include "x_connection.h"

namespace testsupport {

class XInput {
 public:
  explicit XInput(const std::string& displayName);
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;
  bool ok() const { return x_.ok(); }

  // Presses and releases one key; false when the name is no keysym of this keyboard.
  bool key(const std::string& keysymName);
  // Types `text` (letters, digits, '/', '.', '-', '_'), capitals with Shift; false at the first
  // character the keyboard cannot type.
  bool type(const std::string& text);
  // A click of `button` (1 left, 3 right) at a point of `window`; the pointer stays there.
  void click(unsigned long window, int x, int y, int button = 1);
  void movePointer(unsigned long window, int x, int y);

 private:
  XConnection x_;
};

}  // namespace testsupport
