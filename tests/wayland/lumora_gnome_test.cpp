// The real Lumora binary on a headless GNOME session of the test's own (mutter with Xwayland):
// with an X display it runs through Xwayland and keeps itself and its boxes on top as on X11;
// with Wayland alone it runs natively, the picture 1:1 on the compositor's screen and the
// always-on-top item disabled; with neither it says so.
#include <gtest/gtest.h>
// Xlib's macros (None, Status) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "child_process.h"
#include "gnome_session.h"
#include "mutter_desktop.h"
#include "net_wm.h"
#include "picture_compare.h"
#include "tools/camserver/test_pattern.h"
#include "x_input.h"
#include "x_windows.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::GnomeSession;
using testsupport::MutterDesktop;
using testsupport::NetWm;
namespace fs = std::filesystem;

const std::string kTitle = "遠端影像: 127.0.0.1";
const std::string kAboutTitle = "關於 Lumora";
const std::string kBoxTitle = "Lumora";
const std::string kLsanOptions = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;
// Inside the capture button and the send button, in the client area.
constexpr int kCaptureX = 20, kSendX = 115, kButtonY = 8;
// The video control's picture starts 25 pixels down the client area.
constexpr int kPictureTop = 25;

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound = 10s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// The compositor's screen as a person sees it: 0xRRGGBB pixels, rows top-down.
struct Screen {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};
Screen screenNow(MutterDesktop& desktop) {
  const zoo::Frame& frame = desktop.frame();
  Screen screen{frame.width, frame.height, {}};
  screen.pixels.reserve(std::size_t(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const std::uint32_t bgr = zoo::framePixel(frame, x, y);  // 0x00BBGGRR
      screen.pixels.push_back((bgr & 0xff) << 16 | (bgr & 0xff00) | (bgr >> 16 & 0xff));
    }
  return screen;
}

// The installed desktop entry: its name (the file's, without ".desktop") and its keys.
struct DesktopEntry {
  std::string name;
  std::string startupWmClass;
};
DesktopEntry installedDesktopEntry() {
  DesktopEntry entry;
  entry.name = fs::path(LUMORA_DESKTOP_FILE).stem().string();
  std::ifstream in(LUMORA_DESKTOP_FILE);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("StartupWMClass=", 0) == 0) entry.startupWmClass = line.substr(15);
  return entry;
}

// A plain X program's window under Xwayland: a newer window than the viewer's, made active
// as a person's click on its taskbar entry would (_NET_ACTIVE_WINDOW from a pager).
class NewerWindow {
 public:
  explicit NewerWindow(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 500, 400, 0, 0, 0x3060A0);
    XStoreName(x_, window_, "newer window");
    XMapRaised(x_, window_);
    XFlush(x_);
  }
  ~NewerWindow() {
    if (x_) XCloseDisplay(x_);
  }
  unsigned long id() const { return window_; }
  void activate() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the user's own request
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(x_);
  }
  unsigned long activeWindow() {
    Atom type;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long active = 0;
    if (XGetWindowProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, "_NET_ACTIVE_WINDOW", False),
                           0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1)
      active = reinterpret_cast<unsigned long*>(data)[0];
    if (data) XFree(data);
    return active;
  }
  std::string wmClass(unsigned long window) {
    XClassHint hint{};
    if (!XGetClassHint(x_, window, &hint)) return {};
    std::string text = std::string(hint.res_name) + "/" + hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return text;
  }

 private:
  Display* x_ = nullptr;
  Window window_ = 0;
};

struct LumoraOnGnome : ::testing::Test {
  std::unique_ptr<GnomeSession> session;
  std::string workDir;
  std::unique_ptr<ChildProcess> server;
  std::unique_ptr<ChildProcess> viewer;

  void startSession(GnomeSession::Options options = {}) {
    session = std::make_unique<GnomeSession>(options);
    ASSERT_TRUE(session->ok()) << session->reason() << "\n" << session->logs();
    char pattern[] = "/tmp/lumora-gnome-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    workDir = pattern;
  }
  void TearDown() override {
    viewer.reset();
    server.reset();
    session.reset();
    std::error_code ec;
    if (!workDir.empty()) fs::remove_all(workDir, ec);
  }
  void startCamserver(int width, int height, int rate) {
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{CAMSERVER_BINARY, "--no-files", "--size",
                                 std::to_string(width) + "x" + std::to_string(height), "--rate",
                                 std::to_string(rate)},
        std::vector<std::string>{}, workDir);
    ASSERT_TRUE(server->waitForOutput("listening on", 10s)) << server->stderrText();
  }
  // The viewer as a desktop starts it: the session's environment, no platform named.
  void startViewer(std::vector<std::string> env, std::vector<std::string> args = {}) {
    env.insert(env.end(), {"QT_QPA_PLATFORM", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", kLsanOptions});
    args.insert(args.begin(), LUMORA_BINARY);
    viewer = std::make_unique<ChildProcess>(args, env, workDir);
  }
  void expectExit(int expected) {
    auto status = viewer->waitFor(10s);
    ASSERT_TRUE(status.has_value()) << "the viewer did not end";
    EXPECT_EQ(testsupport::exitCode(*status), expected) << viewer->stderrText();
    EXPECT_EQ(viewer->stderrText().find("Sanitizer"), std::string::npos) << viewer->stderrText();
  }
};

// --- Both displays: through Xwayland ---------------------------------------------------------

struct ThroughXwayland : LumoraOnGnome {
  std::unique_ptr<testsupport::XWindows> x;
  std::unique_ptr<NetWm> wm;
  std::unique_ptr<testsupport::XInput> input;
  unsigned long window = 0;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startSession());
    x = std::make_unique<testsupport::XWindows>(session->display());
    wm = std::make_unique<NetWm>(session->display());
    input = std::make_unique<testsupport::XInput>(session->display());
    ASSERT_TRUE(x->ok() && wm->ok() && input->ok());
    ASSERT_NO_FATAL_FAILURE(startCamserver(160, 120, 10));
    ASSERT_NO_FATAL_FAILURE(startViewer(session->env()));
    // Found on Xwayland's display: an X window, so the viewer chose xcb over Wayland.
    auto found = x->waitForWindow(kTitle, 15s);
    ASSERT_TRUE(found) << "no X window of the viewer on Xwayland\n" << viewer->stderrText();
    window = *found;
    ASSERT_TRUE(eventually([&] { return wm->viewable(window); }));
  }
  void TearDown() override {
    viewer.reset();
    input.reset();
    wm.reset();
    x.reset();
    LumoraOnGnome::TearDown();
  }
  bool above(unsigned long upper, unsigned long lower) {
    auto order = wm->stackingOrder();
    auto u = std::find(order.begin(), order.end(), upper);
    auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }
  std::optional<unsigned long> waitForNewWindow(const std::set<unsigned long>& before) {
    return x->waitForNewWindow(
        before, [&](unsigned long w) { return wm->viewable(w); }, 10s);
  }
  std::set<unsigned long> windowsNow() { return x->topLevelSet(); }
  // A click on the main window's video area while `box` is open: the box stays above it.
  void expectAboveAfterAClickOnTheMainWindow(unsigned long box, const std::string& what) {
    EXPECT_EQ(wm->transientFor(box), window) << what << " is not owned by the main window";
    ASSERT_TRUE(eventually([&] { return above(box, window); }, 5s))
        << what << " is not above the main window";
    input->click(window, 60, 80);
    std::this_thread::sleep_for(500ms);  // whatever the click raises has been raised by now
    EXPECT_TRUE(above(box, window)) << what << " went under the main window after a click";
    EXPECT_TRUE(wm->viewable(box)) << what;
  }
  // The context menu's last item by keyboard: Up from no selection picks the last enabled item.
  void lastMenuItem() {
    input->click(window, 60, 80, 3);
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(input->key("Up"));
    ASSERT_TRUE(input->key("Return"));
  }
};

TEST_F(ThroughXwayland, TheWindowCarriesTheDesktopEntrysClassAndStaysAboveANewerWindow) {
  NewerWindow newer(session->display());
  const DesktopEntry entry = installedDesktopEntry();
  ASSERT_FALSE(entry.startupWmClass.empty());
  // WM_CLASS's class is the entry's StartupWMClass, so the desktop pairs the two.
  const std::string wmClass = newer.wmClass(window);
  EXPECT_EQ(wmClass.substr(wmClass.find('/') + 1), entry.startupWmClass) << wmClass;
  EXPECT_TRUE(eventually([&] { return wm->hasState(window, "_NET_WM_STATE_ABOVE"); }, 5s));
  const auto place = wm->frameRect(window);
  ASSERT_TRUE(place);

  ASSERT_TRUE(eventually([&] { return wm->viewable(newer.id()); }));
  newer.activate();
  ASSERT_TRUE(eventually([&] { return newer.activeWindow() == newer.id(); }))
      << "the newer window did not become active";
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(above(window, newer.id())) << "the newer window covers the viewer";
  const auto now = wm->frameRect(window);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->x, place->x);
  EXPECT_EQ(now->y, place->y);

  // With always-on-top switched off from the menu (its last item, enabled here), the same
  // request puts the newer window above it: the check above can fail.
  ASSERT_NO_FATAL_FAILURE(lastMenuItem());
  ASSERT_TRUE(eventually([&] { return !wm->hasState(window, "_NET_WM_STATE_ABOVE"); }, 5s))
      << "the menu's last item did not switch always-on-top off";
  newer.activate();
  EXPECT_TRUE(eventually([&] { return above(newer.id(), window); }, 5s));
  EXPECT_TRUE(viewer->running());
  wm->close(window);
  expectExit(0);
}

TEST_F(ThroughXwayland, AMessageBoxAndTheOpenDialogStayAboveAfterAClickOnTheMainWindow) {
  input->click(window, kCaptureX, kButtonY);
  auto box = x->waitForWindow(kBoxTitle, 10s);
  ASSERT_TRUE(box) << "no message box after the capture";
  EXPECT_TRUE(fs::exists(fs::path(workDir) / "127.0.0.1.bmp"));
  ASSERT_NO_FATAL_FAILURE(expectAboveAfterAClickOnTheMainWindow(*box, "the message box"));
  input->click(*box, 4, 4);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(input->key("Return"));
  ASSERT_TRUE(eventually([&] { return x->windowsTitled(kBoxTitle).empty(); }));
  ASSERT_TRUE(viewer->running()) << viewer->stderrText();

  // The send button's Open dialog, once the box's modal loop has ended.
  std::optional<unsigned long> open;
  ASSERT_TRUE(eventually(
      [&] {
        auto before = windowsNow();
        input->click(window, kSendX, kButtonY);
        open = waitForNewWindow(before);
        return open.has_value();
      },
      20s))
      << "no Open dialog";
  ASSERT_NO_FATAL_FAILURE(expectAboveAfterAClickOnTheMainWindow(*open, "the Open dialog"));
  input->click(*open, 20, 20);
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(input->key("Escape"));
  ASSERT_TRUE(eventually([&] { return !wm->viewable(*open); })) << "the Open dialog stayed";
  // The close box, again should the first request come while the dialog's loop still ends.
  ASSERT_TRUE(eventually(
      [&] {
        if (viewer->running()) wm->close(window);
        return viewer->waitFor(500ms).has_value();
      },
      15s));
  expectExit(0);
}

TEST_F(LumoraOnGnome, QtsDisplayOptionNamesTheXDisplayOverWayland) {
  ASSERT_NO_FATAL_FAILURE(startSession());
  testsupport::XWindows x(session->display());
  NetWm wm(session->display());
  ASSERT_TRUE(x.ok() && wm.ok());
  ASSERT_NO_FATAL_FAILURE(startCamserver(160, 120, 10));
  // No DISPLAY: only -display says where the X display is.
  ASSERT_NO_FATAL_FAILURE(startViewer(session->waylandOnlyEnv(), {"-display", session->display()}));
  auto window = x.waitForWindow(kTitle, 15s);
  ASSERT_TRUE(window) << "no X window of the viewer on Xwayland\n" << viewer->stderrText();
  ASSERT_TRUE(eventually(
      [&] {
        if (viewer->running()) wm.close(*window);
        return viewer->waitFor(500ms).has_value();
      },
      15s));
  expectExit(0);
}

// --- Wayland alone: native ---------------------------------------------------------------------

// Points of camserver's picture that no frame changes (the bars away from the moving box, the
// band right of the digits), to find the picture on the screen quickly.
std::vector<std::pair<int, int>> steadyPoints(int width, int height) {
  const camserver::BgrPicture first = camserver::testPattern(width, height, 0);
  std::vector<std::pair<int, int>> points;
  for (int y = 3; y < height; y += height / 12)
    for (int x = 3; x < width; x += width / 16) {
      bool steady = true;
      for (int n = 1; n < 120 && steady; n += 7) {
        const camserver::BgrPicture other = camserver::testPattern(width, height, n);
        steady = std::equal(first.row(y) + x * 3, first.row(y) + x * 3 + 3, other.row(y) + x * 3);
      }
      if (steady) points.emplace_back(x, y);
    }
  return points;
}

// Where the picture's top-left corner is on the screen, and how far it is from the nearest of
// camserver's first `frames` pictures (mean absolute error), when it is found at all.
struct Found {
  int x = 0, y = 0;
  double error = 255;
};
std::optional<Found> findPicture(const Screen& frame, int width, int height, int frames) {
  static const auto points = steadyPoints(width, height);
  const camserver::BgrPicture first = camserver::testPattern(width, height, 0);
  auto close = [](std::uint32_t screen, const std::uint8_t* bgr) {
    return std::abs(int(screen & 0xff) - bgr[0]) < 40 &&
           std::abs(int(screen >> 8 & 0xff) - bgr[1]) < 40 &&
           std::abs(int(screen >> 16 & 0xff) - bgr[2]) < 40;
  };
  for (int oy = 0; oy + height <= frame.height; ++oy)
    for (int ox = 0; ox + width <= frame.width; ++ox) {
      bool all = true;
      for (auto [px, py] : points)
        if (!close(frame.at(ox + px, oy + py), first.row(py) + px * 3)) {
          all = false;
          break;
        }
      if (!all) continue;
      std::vector<std::uint32_t> region;
      region.reserve(std::size_t(width) * height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) region.push_back(frame.at(ox + x, oy + y));
      // camserver's pictures, drawn once (one picture size per run).
      static std::vector<camserver::BgrPicture> pictures;
      while (int(pictures.size()) < frames)
        pictures.push_back(camserver::testPattern(width, height, int(pictures.size())));
      Found found{ox, oy, 255};
      for (int n = 0; n < frames; ++n)
        found.error = std::min(found.error, testsupport::screenError(pictures[n], region));
      return found;
    }
  return std::nullopt;
}

// How many pixels outside the picture's rectangle (where the video changes anyway) differ
// from `baseline`: a window opened over the screen changes many.
int changedOutside(const Screen& baseline, const Screen& now, const Found& picture, int width,
                   int height) {
  if (baseline.width != now.width || baseline.height != now.height) return 0;
  int changed = 0;
  for (int y = 0; y < now.height; ++y)
    for (int x = 0; x < now.width; ++x) {
      if (x >= picture.x && x < picture.x + width && y >= picture.y && y < picture.y + height)
        continue;
      const std::uint32_t a = baseline.at(x, y), b = now.at(x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > 16) {
          ++changed;
          break;
        }
    }
  return changed;
}

struct WaylandAlone : LumoraOnGnome {
  std::unique_ptr<MutterDesktop> screen;
  std::unique_ptr<testsupport::XWindows> x;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startSession({.pipewire = true}));
    screen = std::make_unique<MutterDesktop>(session->busAddress(),
                                             session->runtimeDir() + "/pipewire-0");
    ASSERT_TRUE(screen->ok()) << screen->error() << "\n" << session->logs();
    x = std::make_unique<testsupport::XWindows>(session->display());
    ASSERT_TRUE(x->ok());
  }
  void TearDown() override {
    viewer.reset();
    screen.reset();
    x.reset();
    LumoraOnGnome::TearDown();
  }
  // The client's own account of its Wayland requests (WAYLAND_DEBUG): a request of a toplevel
  // with one string argument.
  bool requested(const std::string& request, const std::string& argument) {
    return std::regex_search(viewer->stderrText(), std::regex("xdg_toplevel@[0-9]+\\." + request +
                                                              "\\(\"" + argument + "\"\\)"));
  }
};

TEST_F(WaylandAlone, RunsNativelyWithThePictureOneToOneTheTopMostItemDisabledAndExitsZero) {
  ASSERT_NO_FATAL_FAILURE(startCamserver(320, 240, 5));
  std::vector<std::string> env = session->waylandOnlyEnv();
  env.push_back("WAYLAND_DEBUG=client");
  ASSERT_NO_FATAL_FAILURE(startViewer(env));

  std::optional<Found> found;
  ASSERT_TRUE(eventually(
      [&] {
        found = findPicture(screenNow(*screen), 320, 240, 200);
        return found && found->error < 8.0;
      },
      20s))
      << "the picture is not on the compositor's screen 1:1"
      << (found ? " (nearest error " + std::to_string(found->error) + ")" : std::string());
  // A Wayland client of its own: nothing of it on Xwayland, and its app ID is the entry's name.
  EXPECT_TRUE(x->windowsTitled(kTitle).empty()) << "the viewer went through Xwayland";
  EXPECT_TRUE(requested("set_app_id", installedDesktopEntry().name))
      << "no app ID of the desktop entry's name";
  const int clientX = found->x, clientY = found->y - kPictureTop;

  // The context menu, then Up and Return: Up picks the last enabled item. Always-on-top, the
  // last, is disabled here, so the about box above it opens (through Xwayland the same keys
  // switch always-on-top off instead, as ThroughXwayland shows).
  const Screen baseline = screenNow(*screen);
  auto changed = [&] { return changedOutside(baseline, screenNow(*screen), *found, 320, 240); };
  // A box is a few hundred pixels wide and a hundred high, partly outside the picture.
  const int kBoxPixels = 5000, kNothing = 500;
  screen->click(clientX + 60, clientY + 80, MutterDesktop::kRightButton);
  std::this_thread::sleep_for(500ms);
  screen->key(XK_Up);
  screen->key(XK_Return);
  EXPECT_TRUE(eventually([&] { return requested("set_title", kAboutTitle); }))
      << "no about box: the last item of the menu was selectable";
  EXPECT_TRUE(eventually([&] { return changed() > kBoxPixels; }))
      << "the about box is not on the screen: " << changed();
  screen->key(XK_Return);
  EXPECT_TRUE(eventually([&] { return changed() < kNothing; }))
      << "the about box did not close: " << changed();

  // The capture button saves the picture and shows its box, answered with Return.
  // Clicked again should the first click come while the about box's loop still ends.
  ASSERT_TRUE(eventually(
      [&] {
        screen->click(clientX + kCaptureX, clientY + kButtonY);
        return eventually([&] { return fs::exists(fs::path(workDir) / "127.0.0.1.bmp"); }, 3s);
      },
      15s))
      << "the capture button saved nothing";
  EXPECT_TRUE(eventually([&] { return changed() > kBoxPixels; }))
      << "the capture's box is not on the screen: " << changed();
  screen->key(XK_Return);
  EXPECT_TRUE(eventually([&] { return changed() < kNothing; }))
      << "the capture's box did not close: " << changed();
  ASSERT_TRUE(viewer->running()) << viewer->stderrText().substr(0, 2000);

  // Closed as the desktop closes a window: its close key, again should the first come while
  // the box's loop still ends.
  screen->click(clientX + 60, clientY + 80);
  ASSERT_TRUE(eventually(
      [&] {
        screen->key(XK_F4, {XK_Alt_L});
        return viewer->waitFor(1s).has_value();
      },
      15s))
      << "the viewer did not close";
  expectExit(0);
}

// --- No display ---------------------------------------------------------------------------------

struct Case {
  const char* what;
  std::vector<std::string> env;
  std::vector<std::string> args;
  std::vector<std::string> messages;
};

TEST(LumoraWithoutADisplay, SaysWhyOnStandardErrorAndExitsWithStatusOne) {
  const Case cases[] = {
      {"neither display",
       {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"},
       {},
       {"cannot open the X display \"\"", "no Wayland display (WAYLAND_DISPLAY is not set)"}},
      {"an X display that does not answer, a Wayland socket that is not there",
       {"DISPLAY=:none", "WAYLAND_DISPLAY=/nonexistent/wayland-9", "WAYLAND_SOCKET",
        "QT_QPA_PLATFORM"},
       {},
       {"cannot open the X display \":none\"",
        "cannot connect to the Wayland display \"/nonexistent/wayland-9\""}},
      {"wayland named, only an unreachable X display",
       {"DISPLAY=:none", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM=wayland"},
       {},
       {"no Wayland display"}},
      {"-display names an X display that does not answer",
       {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"},
       {"-display", ":none"},
       {"cannot open the X display \":none\""}},
      {"xcb named by -platform, no X display",
       {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"},
       {"-platform", "xcb"},
       {"cannot open the X display"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), LUMORA_BINARY);
    ChildProcess viewer(args, c.env);
    auto status = viewer.waitFor(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(testsupport::exitCode(*status), 1) << viewer.stderrText();
    for (const auto& message : c.messages)
      EXPECT_NE(viewer.stderrText().find(message), std::string::npos) << viewer.stderrText();
    EXPECT_EQ(viewer.stderrText().rfind("Lumora: ", 0), 0u) << viewer.stderrText();
  }
}

}  // namespace
}  // namespace lumora
