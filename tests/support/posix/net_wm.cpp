/*
 * Reads EWMH and ICCCM properties of windows on an X display through one XConnection and turns
 * them into vectors, strings and small structs. cardinals is the shared reader of 32-bit
 * properties, and atomNames, the list, state and extent readers all build on it. Geometry comes
 * from window attributes and from walking the window tree, and close sends the client message a
 * window manager or a user's close would.
 */
#include "net_wm.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace testsupport {
NetWm::NetWm(const std::string& displayName) : x_(displayName, true) {}

// Empty when the property is missing, of another type or not 32-bit; reads up to 1 << 22 32-bit
// items in one request.
std::vector<unsigned long> NetWm::cardinals(unsigned long window, const char* property,
                                            const char* type) {
  std::vector<unsigned long> out;
  ::Display* d = x_.get();
  Atom actual;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom wanted = XInternAtom(d, type, False);
  if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 1 << 22, False, wanted,
                         &actual, &format, &items, &after, &data) == Success &&
      data) {
    // Both format and type must match, so a property of another type gives an empty result rather
    // than reinterpreted data.
    if (format == 32 && actual == wanted) {
      // Xlib hands 32-bit items back as longs.
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      out.assign(values, values + items);
    }
    XFree(data);
  }
  return out;
}

std::vector<std::string> NetWm::atomNames(unsigned long window, const char* property) {
  std::vector<std::string> out;
  // Atoms whose name can't be fetched are skipped, so the result may be shorter than the property.
  for (unsigned long atom : cardinals(window, property, "ATOM")) {
    char* name = XGetAtomName(x_.get(), Atom(atom));
    if (name) {
      out.emplace_back(name);
      XFree(name);
    }
  }
  return out;
}

bool NetWm::windowManagerRunning() {
  ::Display* d = x_.get();
  auto check = cardinals(DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", "WINDOW");
  // A missing or zero window id counts as no window manager.
  return !check.empty() && check.front() != 0;
}

std::vector<unsigned long> NetWm::clientList() {
  return cardinals(DefaultRootWindow(x_.get()), "_NET_CLIENT_LIST", "WINDOW");
}

std::vector<unsigned long> NetWm::stackingOrder() {
  return cardinals(DefaultRootWindow(x_.get()), "_NET_CLIENT_LIST_STACKING", "WINDOW");
}

std::string NetWm::title(unsigned long window) {
  ::Display* d = x_.get();
  Atom type;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  // Only a UTF8_STRING _NET_WM_NAME is read, up to 4096 bytes (1024 32-bit units); a window
  // without one has an empty title.
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after,
                         &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return out;
}

std::vector<std::string> NetWm::states(unsigned long window) {
  return atomNames(window, "_NET_WM_STATE");
}
std::vector<std::string> NetWm::types(unsigned long window) {
  return atomNames(window, "_NET_WM_WINDOW_TYPE");
}
std::vector<std::string> NetWm::allowedActions(unsigned long window) {
  return atomNames(window, "_NET_WM_ALLOWED_ACTIONS");
}

bool NetWm::hasState(unsigned long window, const std::string& state) {
  auto all = states(window);
  return std::find(all.begin(), all.end(), state) != all.end();
}

unsigned long NetWm::transientFor(unsigned long window) {
  Window owner = 0;
  // 0 when the window has no WM_TRANSIENT_FOR.
  if (!XGetTransientForHint(x_.get(), window, &owner)) return 0;
  return owner;
}

std::optional<NetWm::SizeHints> NetWm::normalHints(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  // nullopt without WM_NORMAL_HINTS; the sizes are copied whatever the flags say, so only hasMin
  // and hasMax tell whether they hold.
  if (!XGetWMNormalHints(x_.get(), window, &hints, &supplied)) return std::nullopt;
  SizeHints out;
  out.hasMin = (hints.flags & PMinSize) != 0;
  out.hasMax = (hints.flags & PMaxSize) != 0;
  out.minWidth = hints.min_width;
  out.minHeight = hints.min_height;
  out.maxWidth = hints.max_width;
  out.maxHeight = hints.max_height;
  return out;
}

std::optional<NetWm::Extents> NetWm::frameExtents(unsigned long window) {
  auto v = cardinals(window, "_NET_FRAME_EXTENTS", "CARDINAL");
  // EWMH order is left, right, top, bottom; any count other than 4 gives nullopt.
  if (v.size() != 4) return std::nullopt;
  return Extents{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
}

std::vector<std::pair<int, int>> NetWm::iconSizes(unsigned long window) {
  std::vector<std::pair<int, int>> out;
  auto v = cardinals(window, "_NET_WM_ICON", "CARDINAL");
  // _NET_WM_ICON is width, height and width*height pixels, repeated. The walk stops at a zero size
  // or a picture running past the end: [2, 2, p, p, p, p, 1, 1, p] gives (2, 2) then (1, 1), with
  // i ending at 9.
  for (std::size_t i = 0; i + 2 <= v.size();) {
    const std::size_t w = v[i], h = v[i + 1];
    if (w == 0 || h == 0 || i + 2 + w * h > v.size()) break;
    out.emplace_back(int(w), int(h));
    i += 2 + w * h;
  }
  return out;
}

bool NetWm::viewable(unsigned long window) {
  XWindowAttributes a;
  // IsViewable needs the window and all its ancestors mapped; a failed query counts as not
  // viewable.
  return XGetWindowAttributes(x_.get(), window, &a) && a.map_state == IsViewable;
}

// Climbs parents to the child of the root, which for a reparented window is the window manager's
// frame; 0 when a query fails, as for a vanished window.
unsigned long NetWm::topLevelAncestor(unsigned long window) {
  ::Display* d = x_.get();
  Window current = window, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  for (;;) {
    if (!XQueryTree(d, current, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    // The root has no parent (0), so asking about the root itself returns the root.
    if (parent == root || parent == 0) return current;
    current = parent;
  }
}

std::optional<NetWm::Rect> NetWm::frameRect(unsigned long window) {
  const unsigned long top = topLevelAncestor(window);
  XWindowAttributes a;
  if (!top || !XGetWindowAttributes(x_.get(), top, &a)) return std::nullopt;
  // The top-level window's parent is the root, so x and y are already root coordinates; the size
  // includes both borders.
  return Rect{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

std::optional<NetWm::Rect> NetWm::clientRect(unsigned long window) {
  ::Display* d = x_.get();
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window, &a)) return std::nullopt;
  Window child;
  int x = 0, y = 0;
  // The origin of the window's inside, translated to the root, wherever any frame puts it.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return Rect{x, y, a.width, a.height};
}

}  // namespace testsupport

namespace testsupport {

void NetWm::close(unsigned long window) {
  ::Display* d = x_.get();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.format = 32;
  // With a manager the request goes to the root with the substructure masks EWMH asks for; without
  // one WM_DELETE_WINDOW goes straight to the window, which decides for itself whether to close.
  if (windowManagerRunning()) {
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // a pager or a test: a direct user action
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureNotifyMask | SubstructureRedirectMask,
               &e);
  } else {
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
  }
  // Flushing sends the request now instead of with the next request that would flush.
  XFlush(d);
}

}  // namespace testsupport
