// Another program's window over a part of a test's window while it lives, as when a person
// drags one across: a plain X window, above everything, that nobody paints.
#pragma once

#include <string>

#include "x_connection.h"

namespace testsupport {

class CoveringWindow {
 public:
  // Over (x, y, width, height) of `under`, in its own connection to the display.
  CoveringWindow(const std::string& displayName, unsigned long under, int x, int y, int width,
                 int height);
  ~CoveringWindow();
  CoveringWindow(const CoveringWindow&) = delete;
  CoveringWindow& operator=(const CoveringWindow&) = delete;

 private:
  XConnection x_;
  unsigned long window_ = 0;
};

}  // namespace testsupport
