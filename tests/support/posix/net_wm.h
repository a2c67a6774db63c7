// What a window manager says about the windows of a test's own X display, read from outside
// the program under test: the managed top-level windows (_NET_CLIENT_LIST), their states,
// types, owners, size hints, frame extents and icons, and the stacking order.
// Windows may go at any moment; a read of a vanished window gives an empty answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "x_connection.h"

namespace testsupport {

class NetWm {
 public:
  explicit NetWm(const std::string& displayName);
  NetWm(const NetWm&) = delete;
  NetWm& operator=(const NetWm&) = delete;
  bool ok() const { return x_.ok(); }

  // A window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root window).
  bool windowManagerRunning();
  // The managed client windows, oldest first.
  std::vector<unsigned long> clientList();
  // The managed client windows from bottom to top.
  std::vector<unsigned long> stackingOrder();
  std::string title(unsigned long window);
  // Atom names of _NET_WM_STATE, _NET_WM_WINDOW_TYPE and _NET_WM_ALLOWED_ACTIONS.
  std::vector<std::string> states(unsigned long window);
  std::vector<std::string> types(unsigned long window);
  std::vector<std::string> allowedActions(unsigned long window);
  bool hasState(unsigned long window, const std::string& state);
  // WM_TRANSIENT_FOR; 0 when unset.
  unsigned long transientFor(unsigned long window);
  struct SizeHints {
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    bool hasMin = false, hasMax = false;
  };
  std::optional<SizeHints> normalHints(unsigned long window);
  struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
  };
  std::optional<Extents> frameExtents(unsigned long window);
  // The window's pictures in _NET_WM_ICON, as width x height pairs.
  std::vector<std::pair<int, int>> iconSizes(unsigned long window);
  bool viewable(unsigned long window);
  // The outer rectangle on the root window: the frame's when managed, else the window's own.
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Rect> frameRect(unsigned long window);
  std::optional<Rect> clientRect(unsigned long window);  // in root coordinates
  // The close box: asks the window manager to close the window (_NET_CLOSE_WINDOW), or, with
  // none running, sends the window the close request a window manager would send.
  void close(unsigned long window);

 private:
  std::vector<unsigned long> cardinals(unsigned long window, const char* property,
                                       const char* type);
  std::vector<std::string> atomNames(unsigned long window, const char* property);
  unsigned long topLevelAncestor(unsigned long window);
  XConnection x_;
};

}  // namespace testsupport
