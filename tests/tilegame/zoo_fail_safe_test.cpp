// zoo's fail-safe on a private X server: the test, as the person at the mouse, throws the pointer
// into a corner of the screen while zoo plays the real game; zoo must stop before its next
// click, say why and end with status 3. zoo's own cursor in a corner (the board flush with the
// screen's top-left corner) must not stop it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "child_process.h"
#include "play_logs.h"
#include "xvfb.h"

namespace tilegame {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::XvfbDisplay;

constexpr int kWidth = 800, kHeight = 600;

struct Corner {
  const char* name;
  int x, y;
};

// The person's mouse: XTest motion on the test's own display, and where the pointer is.
class Mouse {
 public:
  explicit Mouse(const std::string& displayName) : d_(XOpenDisplay(displayName.c_str())) {}
  ~Mouse() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }
  // A throw: a few motions on the way, the last one at (x, y).
  void throwTo(int x, int y) {
    int fromX = kWidth / 2, fromY = kHeight / 2;
    for (int step = 1; step <= 4; ++step)
      XTestFakeMotionEvent(d_, DefaultScreen(d_), fromX + (x - fromX) * step / 4,
                           fromY + (y - fromY) * step / 4, CurrentTime);
    XSync(d_, False);
  }
  std::pair<int, int> where() {
    Window root, child;
    int rootX = -1, rootY = -1, winX, winY;
    unsigned mask;
    XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return {rootX, rootY};
  }

 private:
  Display* d_;
};

std::string lastLine(const std::string& text) {
  if (text.empty()) return {};
  std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

bool waitForClicks(const ChildProcess& bot, std::size_t clicks, std::chrono::seconds timeout) {
  for (auto deadline = std::chrono::steady_clock::now() + timeout;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms))
    if (testing::zooClicks(bot.stdoutText()) >= clicks) return true;
  return false;
}

void PrintTo(const Corner& c, std::ostream* os) {
  *os << c.name << " (" << c.x << "," << c.y << ")";
}

class ZooFailSafe : public ::testing::TestWithParam<Corner> {};

TEST_P(ZooFailSafe, ThePointerThrownIntoACornerStopsZooBeforeItsNextClick) {
  const Corner corner = GetParam();
  XvfbDisplay display(kWidth, kHeight);
  ASSERT_TRUE(display.ok());
  ChildProcess game({TILEGAME_BINARY, "--at", "61,43", "--seed", "11"}, {display.envEntry()});
  ASSERT_TRUE(game.waitForOutput("board ", 10s)) << game.stderrText();
  ChildProcess bot({ZOO_BINARY}, {display.envEntry()});
  ASSERT_TRUE(waitForClicks(bot, 6, 20s)) << bot.stdoutText() << bot.stderrText();

  Mouse mouse(display.name());
  ASSERT_TRUE(mouse.ok());
  mouse.throwTo(corner.x, corner.y);
  auto status = bot.waitFor(5s);
  ASSERT_TRUE(status.has_value()) << "zoo went on playing:\n" << bot.stdoutText();
  EXPECT_EQ(testsupport::exitCode(*status), 3);

  const std::string out = bot.stdoutText();
  EXPECT_EQ(lastLine(out), "stopped: the pointer is in a corner of the screen (" +
                               std::to_string(corner.x) + "," + std::to_string(corner.y) +
                               "), nothing more is clicked")
      << out;
  EXPECT_EQ(bot.stderrText(), "");
  // Every click begins with a cursor move: the pointer still where the person left it means
  // zoo clicked nothing after the throw.
  EXPECT_EQ(mouse.where(), std::make_pair(corner.x, corner.y));
  const std::size_t gameClicks = testing::gameClicks(game.stdoutText());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(testing::gameClicks(game.stdoutText()), gameClicks) << "a click after zoo ended";
  // zoo's log names the clicks it made; a stop between the two clicks of a move leaves the
  // second one named but not made.
  const std::size_t named = testing::zooClicks(out);
  EXPECT_TRUE(gameClicks == named || gameClicks + 1 == named) << named << " " << gameClicks;
  game.signal(SIGTERM);
  EXPECT_TRUE(game.waitFor(5s).has_value());
}

INSTANTIATE_TEST_SUITE_P(Corners, ZooFailSafe,
                         ::testing::Values(Corner{"TopLeft", 0, 0},
                                           Corner{"TopRight", kWidth - 1, 0},
                                           Corner{"BottomLeft", 0, kHeight - 1},
                                           Corner{"BottomRight", kWidth - 1, kHeight - 1},
                                           Corner{"NearTopLeft", 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The board flush with the top-left corner of the screen: zoo's search leaves the cursor on the
// board origin (1, 1), inside the corner square, and its play starts from there.
TEST(ZooFailSafeOwnCursor, ABoardAtTheScreensCornerIsPlayed) {
  XvfbDisplay display(kWidth, kHeight);
  ASSERT_TRUE(display.ok());
  const std::string layout = testing::writeFiveMakerLayout();
  ChildProcess game({TILEGAME_BINARY, "--at", "1,1", "--seed", "7", "--board", layout},
                    {display.envEntry()});
  ASSERT_TRUE(game.waitForOutput("board ", 10s)) << game.stderrText();
  Mouse mouse(display.name());
  ASSERT_TRUE(mouse.ok());
  ChildProcess bot({ZOO_BINARY}, {display.envEntry()});
  ASSERT_TRUE(bot.waitForOutput("find zoo keeper\n", 10s)) << bot.stderrText();
  ASSERT_TRUE(waitForClicks(bot, 20, 20s)) << bot.stdoutText() << bot.stderrText();
  bot.signal(SIGTERM);
  auto status = bot.waitFor(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(testsupport::exitCode(*status), 143);
  const std::string out = bot.stdoutText();
  EXPECT_EQ(out.find("stopped:"), std::string::npos) << out;
  EXPECT_GE(testing::gameClicks(game.stdoutText()) + 1, testing::zooClicks(out));
  game.signal(SIGTERM);
  EXPECT_TRUE(game.waitFor(5s).has_value());
  std::remove(layout.c_str());
}

}  // namespace
}  // namespace tilegame
