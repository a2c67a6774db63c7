// The Wayland set's screen on a headless GNOME session of the test's own: the portal's dialog
// answered on the screen as a person would, then the screen read and clicked through the portal
// and checked against mutter's own screen cast and an X11 window's button events.
#include "zoo/platform/portal/portal_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <thread>

#include "child_process.h"
#include "gnome_session.h"
#include "mutter_desktop.h"
#include "portal_dialog.h"
#include "zoo/core/board_search.h"

namespace zoo {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::GnomeSession;
using testsupport::MutterDesktop;

// The board window's board: every cell of code 1.
const std::string kCodes(64, '1');
constexpr int kBoardX = 123, kBoardY = 77;

// Points the test process's own calls reach the session's bus and state folder.
void useSession(const GnomeSession& session) {
  setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().c_str(), 1);
  setenv("XDG_STATE_HOME", (session.runtimeDir() + "/home/.local/state").c_str(), 1);
}

// The portal screen opened while the test answers the dialog with a click on Share.
std::unique_ptr<PortalScreen> openAnswered(MutterDesktop& desktop, std::string& error) {
  auto opening = std::async(std::launch::async, [&] { return PortalScreen::open(error); });
  std::string answerError;
  bool answered =
      testsupport::answerPortalDialog(desktop, testsupport::DialogAnswer::kShare, 20s, answerError);
  auto screen = opening.get();
  if (!answered) error += " / " + answerError;
  return screen;
}

TEST(PortalScreen, ReadsTheMonitorAsMutterShowsItAndClicksLandWhereTheyAreAimed) {
  GnomeSession session({.portal = true});
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  MutterDesktop desktop(session.busAddress(), session.runtimeDir() + "/pipewire-0");
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  ChildProcess window({ZOO_BOARD_WINDOW, std::to_string(kBoardX), std::to_string(kBoardY), kCodes},
                      session.env());
  ASSERT_TRUE(window.waitForOutput("ready\n", 10s)) << window.stderrText();
  useSession(session);

  std::string error;
  auto screen = openAnswered(desktop, error);
  ASSERT_TRUE(screen) << error << "\n" << session.logs();
  EXPECT_EQ(screen->width(), 1024);
  EXPECT_EQ(screen->height(), 768);

  // The session's very first input, right after the screen opened, lands: mutter loses the
  // first input of a new remote-desktop session when it comes too early.
  const int cx = kBoardX + 34 * 4 + 15, cy = kBoardY + 34 * 2 + 15;
  screen->setCursorPos(cx, cy);
  screen->leftButtonDown();
  screen->leftButtonUp();
  const std::string first = std::to_string(cx) + " " + std::to_string(cy);
  ASSERT_TRUE(window.waitForOutput("ready\npress " + first + "\nrelease " + first + "\n", 5s))
      << window.stdoutText();
  screen->setCursorPos(cx + 34, cy + 68);
  screen->leftButtonDown();
  screen->leftButtonUp();
  const std::string second = std::to_string(cx + 34) + " " + std::to_string(cy + 68);
  EXPECT_TRUE(window.waitForOutput(
      "release " + first + "\npress " + second + "\nrelease " + second + "\n", 5s))
      << window.stdoutText();

  // The pointer as the stream's metadata tells it: where zoo put it, then where a person moves it.
  auto pointerAt = [&](int x, int y) {
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
      auto p = screen->pointer();
      if (p && p->x == x && p->y == y) return true;
    }
    return false;
  };
  EXPECT_TRUE(pointerAt(cx + 34, cy + 68));
  desktop.movePointer(1023, 0);
  EXPECT_TRUE(pointerAt(1023, 0));
  auto reading = screen->pointer();
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->screen.x, 0);
  EXPECT_EQ(reading->screen.y, 0);
  EXPECT_EQ(reading->screen.width, 1024);
  EXPECT_EQ(reading->screen.height, 768);

  // The search area as the portal's stream shows it is mutter's monitor, pixel for pixel. Both
  // casts follow the same screen; a frame of either may lag, so the comparison is retried on
  // newer frames until they agree.
  const ScreenRect area{0, 0, kSearchColumns + 1, kSearchRows + 1};
  int mismatches = -1;
  std::pair<int, int> firstMismatch{-1, -1};
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       mismatches != 0 && std::chrono::steady_clock::now() < deadline;) {
    std::uint64_t seen = screen->frameCount();
    mismatches = 0;
    const Frame& reference = desktop.frame();
    {
      ScreenBatch batch(*screen, area);
      for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
          if (screen->getPixel(x, y) != framePixel(reference, x, y) && mismatches++ == 0)
            firstMismatch = {x, y};
    }
    if (mismatches) screen->waitForFrameAfter(seen, 500ms);
  }
  EXPECT_EQ(mismatches, 0) << "first at " << firstMismatch.first << "," << firstMismatch.second;

  // The board window's probe pixels read as code 1's colour (221, 169, 200), in a batch and alone.
  EXPECT_EQ(screen->getPixel(kBoardX + 10, kBoardY + 2), makeColor(221, 169, 200));
  {
    ScreenBatch batch(*screen, area);
    EXPECT_EQ(screen->getPixel(kBoardX + 34 * 7 + 10, kBoardY + 34 * 7 + 2),
              makeColor(221, 169, 200));
  }

  // Off the stream: the invalid colour, in a batch and alone.
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {1024, 0}, {0, 768}, {1024, 768}};
  for (auto [x, y] : outside) {
    EXPECT_EQ(screen->getPixel(x, y), kInvalidColor) << x << "," << y;
    ScreenBatch batch(*screen, ScreenRect{-10, -10, 2000, 2000});
    EXPECT_EQ(screen->getPixel(x, y), kInvalidColor) << x << "," << y << " in a batch";
  }
}

TEST(PortalScreen, AQuietScreenStillReadsFromTheLastFrameAndAChangeIsSeen) {
  GnomeSession session({.portal = true});
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  MutterDesktop desktop(session.busAddress(), session.runtimeDir() + "/pipewire-0");
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  useSession(session);
  std::string error;
  auto screen = openAnswered(desktop, error);
  ASSERT_TRUE(screen) << error << "\n" << session.logs();

  // Nothing changes on the screen: no new frames come, and reads keep answering from the last.
  const Color before = screen->getPixel(kBoardX + 10, kBoardY + 2);
  ASSERT_NE(before, kInvalidColor);
  std::uint64_t frames = screen->frameCount();
  EXPECT_FALSE(screen->waitForFrameAfter(frames + 2, 1500ms)) << "frames keep coming";
  EXPECT_EQ(screen->getPixel(kBoardX + 10, kBoardY + 2), before);

  // A window appears: a read after its frame shows it.
  frames = screen->frameCount();
  ChildProcess window({ZOO_BOARD_WINDOW, std::to_string(kBoardX), std::to_string(kBoardY), kCodes},
                      session.env());
  ASSERT_TRUE(window.waitForOutput("ready\n", 10s)) << window.stderrText();
  Color after = before;
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       after != makeColor(221, 169, 200) && std::chrono::steady_clock::now() < deadline;) {
    screen->waitForFrameAfter(screen->frameCount(), 200ms);
    ScreenBatch batch(*screen, ScreenRect{0, 0, 500, 400});
    after = screen->getPixel(kBoardX + 10, kBoardY + 2);
  }
  EXPECT_EQ(after, makeColor(221, 169, 200));
  EXPECT_GT(screen->frameCount(), frames);
}

}  // namespace
}  // namespace zoo
