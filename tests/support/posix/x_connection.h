// A test's own connection to an X display, closed with the object; its users' headers need no
// Xlib.
#pragma once

#include <string>

struct _XDisplay;

namespace testsupport {

class XConnection {
 public:
  // With `toleratingVanishedWindows`, an X error of this process (a window of another program
  // that went away while it was being looked at, a message box dismissed) is answered by the
  // failing call's own result instead of ending the test.
  XConnection(const std::string& displayName, bool toleratingVanishedWindows);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool ok() const { return display_ != nullptr; }
  _XDisplay* get() const { return display_; }
  // Moves the pointer (through the XTEST extension) to a point of `window`.
  void movePointer(unsigned long window, int x, int y);

 private:
  _XDisplay* display_;
};

}  // namespace testsupport
