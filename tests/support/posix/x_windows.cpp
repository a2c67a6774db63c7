/*
 * Queries a display for its top-level windows on a tolerating connection, so windows that vanish
 * mid-query do not end the test. topLevelWindows is the base: titles reads each viewable one's
 * _NET_WM_NAME and packs it with the window id, windowsTitled splits those entries back, and the
 * two waits poll every 20 ms until their deadline. The remaining methods read geometry and pixels,
 * send WM_DELETE_WINDOW and click through XTEST.
 */
#include "x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace testsupport {

XWindows::XWindows(const std::string& displayName) : x_(displayName, true) {}

std::vector<unsigned long> XWindows::topLevelWindows() {
  std::vector<unsigned long> out;
  ::Display* d = x_.get();
  Window root = DefaultRootWindow(d);
  // Under a window manager the top-level windows are reparented into its frames: its client
  // list names them. Without one they are the root's children.
  Atom type;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 windows of the client list are read.
  if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 4096, False,
                         XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      data) {
    // Xlib returns format-32 data as an array of long, so unsigned long is the element type even
    // where long is 64 bits.
    const auto* windows = reinterpret_cast<const unsigned long*>(data);
    if (format == 32) out.assign(windows, windows + items);
    XFree(data);
    // An empty client list falls through to the root's children.
    if (!out.empty()) return out;
  }
  Window parent, *children = nullptr;
  unsigned count = 0;
  // XQueryTree writes the same root back into root; a failed query gives an empty list.
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return out;
  // Popups (menus, a completer's list) are no top-level windows: they bypass the window
  // manager, and Qt titles them with the program's name like its message boxes.
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    // A child that vanished since the query fails XGetWindowAttributes and is skipped.
    if (XGetWindowAttributes(d, children[i], &a) && !a.override_redirect)
      out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

std::vector<std::string> XWindows::titles() {
  std::vector<std::string> out;
  ::Display* d = x_.get();
  const std::vector<unsigned long> children = topLevelWindows();
  const std::size_t count = children.size();
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  for (std::size_t i = 0; i < count; ++i) {
    XWindowAttributes a;
    // Unmapped windows, and mapped ones under an unmapped parent, are not viewable and are left
    // out.
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string title;
    // A missing name, or one of another type, leaves the title empty, and the window is still
    // listed.
    if (XGetWindowProperty(d, children[i], netName, 0, 1024, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
      // items counts bytes for an 8-bit property; reading stops at 1024 32-bit units, so a title
      // longer than 4096 bytes is cut.
      title.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    // Window 4194307 titled "Open" gives "Open\n4194307"; windowsTitled splits at the last
    // newline, so a title holding a newline still compares whole.
    out.push_back(title + '\n' + std::to_string(children[i]));
  }
  return out;
}

std::vector<unsigned long> XWindows::windowsTitled(const std::string& title) {
  std::vector<unsigned long> out;
  for (const auto& entry : titles()) {
    auto cut = entry.rfind('\n');
    if (entry.substr(0, cut) == title) out.push_back(std::stoul(entry.substr(cut + 1)));
  }
  return out;
}

std::optional<unsigned long> XWindows::waitForWindow(const std::string& title,
                                                     std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  // The deadline is checked before the first look, so a zero timeout looks for nothing.
  while (std::chrono::steady_clock::now() < end) {
    auto found = windowsTitled(title);
    if (!found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::set<unsigned long> XWindows::topLevelSet() {
  auto all = topLevelWindows();
  return {all.begin(), all.end()};
}

std::optional<unsigned long> XWindows::waitForNewWindow(
    const std::set<unsigned long>& before, const std::function<bool(unsigned long)>& shown,
    std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  // A do-while looks at least once, even with a zero timeout.
  do {
    for (auto w : topLevelWindows())
      if (!before.count(w) && shown(w)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

std::optional<XWindows::Geometry> XWindows::geometry(unsigned long window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x_.get(), window, &a)) return std::nullopt;
  // x and y are relative to the window's parent, which under a window manager is its frame rather
  // than the root.
  return Geometry{a.x, a.y, a.width, a.height};
}

std::vector<std::uint32_t> XWindows::pixels(unsigned long window, int x, int y, int width,
                                            int height) {
  std::vector<std::uint32_t> out;
  // The rectangle has to lie inside a viewable window, otherwise XGetImage fails and an empty
  // vector is returned.
  XImage* image =
      XGetImage(x_.get(), window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(std::size_t(width) * height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      out.push_back(std::uint32_t(XGetPixel(image, col, row)) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

void XWindows::requestClose(unsigned long window) {
  ::Display* d = x_.get();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(d, window, False, NoEventMask, &e);
  // XFlush sends without waiting for the server, unlike the syncing calls of XInput.
  XFlush(d);
}

void XWindows::click(unsigned long window, int x, int y) {
  ::Display* d = x_.get();
  x_.movePointer(window, x, y);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  // The release is delayed 50 ms after the press.
  XTestFakeButtonEvent(d, 1, False, 50);
  XFlush(d);
}

}  // namespace testsupport
