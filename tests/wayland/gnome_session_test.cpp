// The headless GNOME session itself: X clients get through Xwayland with the session's
// environment, the Wayland socket and the portal answer, and every piece is gone afterwards.
#include "gnome_session.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Status) must come after gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <thread>

#include <filesystem>
#include <regex>

#include "child_process.h"
#include "mutter_screen.h"
#include "net_wm.h"

namespace testsupport {
namespace {

bool alive(int pid) {
  return kill(pid, 0) == 0;
}

std::vector<int> piecePids(const GnomeSession& session) {
  std::vector<int> pids;
  const std::regex pidPattern("\\(pid ([0-9]+)\\)");
  const std::string logs = session.logs();
  for (std::sregex_iterator it(logs.begin(), logs.end(), pidPattern), end; it != end; ++it)
    pids.push_back(std::stoi((*it)[1]));
  return pids;
}

TEST(GnomeSession, AnXClientConnectsThroughXwaylandAndMutterManagesIt) {
  GnomeSession session;
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  EXPECT_NE(session.display(), "");
  ChildProcess info({"/usr/bin/xdpyinfo"}, session.env());
  auto status = info.waitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exitCode(*status), 0) << info.stderrText();
  EXPECT_NE(info.stdoutText().find("dimensions:    1024x768 pixels"), std::string::npos)
      << info.stdoutText();
  NetWm wm(session.display());
  ASSERT_TRUE(wm.ok());
  EXPECT_TRUE(wm.windowManagerRunning());
}

TEST(GnomeSession, AWaylandOnlyClientSeesNoXDisplay) {
  GnomeSession session;
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  ChildProcess shell({"/bin/sh", "-c", "echo \"[$DISPLAY][$XAUTHORITY][$WAYLAND_DISPLAY]\""},
                     session.waylandOnlyEnv());
  ASSERT_TRUE(shell.waitFor(std::chrono::seconds(10)).has_value());
  EXPECT_EQ(shell.stdoutText(), "[][][" + session.waylandDisplay() + "]\n");
}

TEST(GnomeSession, ThePortalAndPipeWireComeUpAndEveryPieceEndsWithTheSession) {
  std::vector<int> pids;
  std::string runtimeDir;
  {
    GnomeSession session({.portal = true});
    ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
    EXPECT_TRUE(std::filesystem::exists(session.runtimeDir() + "/pipewire-0"));
    pids = piecePids(session);
    runtimeDir = session.runtimeDir();
    // dbus-daemon, pipewire, wireplumber, mutter, the permission store, the backend, the portal
    EXPECT_EQ(pids.size(), 7u) << session.logs();
    for (int pid : pids) EXPECT_TRUE(alive(pid)) << pid;
  }
  for (int pid : pids) EXPECT_FALSE(alive(pid)) << pid;
  EXPECT_FALSE(std::filesystem::exists(runtimeDir));
}

// An X client's window under Xwayland, filled with one colour, that counts the button presses
// it gets.
class ColourWindow {
 public:
  ColourWindow(const std::string& display, unsigned long colour) {
    x_ = XOpenDisplay(display.c_str());
    if (!x_) return;
    window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 300, 200, 0, 0, colour);
    XStoreName(x_, window_, "colour window");
    XSelectInput(x_, window_, ButtonPressMask);
    XMapRaised(x_, window_);
    XFlush(x_);
  }
  ~ColourWindow() {
    if (x_) XCloseDisplay(x_);
  }
  unsigned long id() const { return window_; }
  int presses() {
    XSync(x_, False);
    while (XPending(x_)) {
      XEvent event;
      XNextEvent(x_, &event);
      if (event.type == ButtonPress) ++presses_;
    }
    return presses_;
  }

 private:
  Display* x_ = nullptr;
  Window window_ = 0;
  int presses_ = 0;
};

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

TEST(MutterScreen, ShowsAnXWindowsPixelsAndItsPointerReachesIt) {
  GnomeSession session({.pipewire = true});
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  MutterScreen screen(session.busAddress(), session.runtimeDir());
  ASSERT_TRUE(screen.ok()) << screen.reason() << "\n" << session.logs();
  EXPECT_EQ(screen.latest().width, 1024);
  EXPECT_EQ(screen.latest().height, 768);

  const std::uint32_t colour = 0xDDA9C8;
  ColourWindow window(session.display(), colour);
  NetWm wm(session.display());
  std::optional<NetWm::Rect> place;
  ASSERT_TRUE(eventually([&] {
    place = wm.clientRect(window.id());
    return place && wm.viewable(window.id());
  }));
  const int cx = place->x + place->width / 2, cy = place->y + place->height / 2;
  ASSERT_TRUE(eventually([&] {
    auto frame = screen.latest();
    return frame.width > cx && frame.height > cy && frame.at(cx, cy) == colour &&
           frame.at(place->x + 2, place->y + 2) == colour;
  })) << "the window at "
      << place->x << "," << place->y << " is not on the recorded screen";
  // Outside the window, the bare compositor: not the window's colour.
  EXPECT_NE(screen.latest().at(place->x + place->width + 50, place->y + place->height + 50),
            colour);

  EXPECT_EQ(window.presses(), 0);
  screen.click(cx, cy);
  EXPECT_TRUE(eventually([&] { return window.presses() == 1; })) << window.presses();
}

}  // namespace
}  // namespace testsupport
