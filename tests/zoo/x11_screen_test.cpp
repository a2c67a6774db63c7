// The X11 screen backend against a private Xvfb display with a board window of the test's own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "child_process.h"
#include "xvfb.h"
#include "zoo/core/board_search.h"
#include "zoo/core/tiles.h"
#include "zoo/platform/x11/x11_screen.h"

namespace zoo {
namespace {

using namespace std::chrono_literals;

class X11ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok());
    setenv("DISPLAY", display_.name().c_str(), 1);
    // Tile 4 in cell (0, 0), nothing elsewhere; signature top-left at (kX - 1, kY - 1).
    std::string codes(64, '0');
    codes[0] = '4';
    window_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{ZOO_BOARD_WINDOW, std::to_string(kX), std::to_string(kY), codes},
        std::vector<std::string>{display_.envEntry()});
    ASSERT_TRUE(window_->waitForOutput("ready\n", 10s));
    std::string error;
    screen_ = X11Screen::open(error);
    ASSERT_TRUE(screen_) << error;
  }

  static constexpr int kX = 300, kY = 200;
  testsupport::XvfbDisplay display_{640, 480};
  std::unique_ptr<testsupport::ChildProcess> window_;
  std::unique_ptr<X11Screen> screen_;
};

TEST_F(X11ScreenTest, PixelsInColorrefLayoutWithAndWithoutABatch) {
  const TileDetector& four = kTileDetectors[3];
  const struct {
    int x, y;
    Color expected;
  } points[] = {
      {kX - 1, kY - 1, makeColor(246, 241, 198)},
      {kX, kY - 1, makeColor(251, 255, 232)},
      {kX + four.dx, kY + four.dy, makeColor(101, 203, 0)},
      {kX + 5, kY + 5, makeColor(0, 0, 0)},
  };
  for (auto& p : points) EXPECT_EQ(screen_->getPixel(p.x, p.y), p.expected) << p.x << "," << p.y;
  screen_->beginBatch({kX - 10, kY - 10, 40, 40});
  for (auto& p : points) EXPECT_EQ(screen_->getPixel(p.x, p.y), p.expected) << p.x << "," << p.y;
  screen_->endBatch();
}

TEST_F(X11ScreenTest, PointsOffTheScreenReadAsInvalid) {
  const std::pair<int, int> off[] = {{-1, 0}, {0, -1}, {640, 10}, {10, 480}, {100000, 5}};
  for (auto [x, y] : off) EXPECT_EQ(screen_->getPixel(x, y), kInvalidColor) << x << "," << y;
  // A batch that reaches past the bottom-right corner: the part on the screen still reads.
  screen_->beginBatch({600, 440, 100, 100});
  EXPECT_EQ(screen_->getPixel(700 - 1, 500), kInvalidColor);
  EXPECT_NE(screen_->getPixel(639, 479), kInvalidColor);
  EXPECT_EQ(screen_->getPixel(640, 479), kInvalidColor);
  screen_->endBatch();
  // A batch entirely off the screen.
  screen_->beginBatch({-50, -50, 20, 20});
  EXPECT_EQ(screen_->getPixel(-40, -40), kInvalidColor);
  screen_->endBatch();
}

TEST_F(X11ScreenTest, SearchAndBoardReadThroughTheBackend) {
  std::ostringstream out;
  auto origin = findBoard(*screen_, out);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->x, kX);
  EXPECT_EQ(origin->y, kY);
  readBoard(*screen_, origin->x, origin->y);
  EXPECT_EQ(board[0][0], 4);
  EXPECT_EQ(board[1][0], 0);

  // The search put the cursor on the origin.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  Window root, child;
  int rootX = 0, rootY = 0, winX, winY;
  unsigned mask;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
  XCloseDisplay(d);
  EXPECT_EQ(rootX, kX);
  EXPECT_EQ(rootY, kY);
}

// The pointer as another client of the display (a person's mouse) left it, with the root's size.
TEST_F(X11ScreenTest, PointerReadsWhereAnotherClientPutIt) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const std::pair<int, int> points[] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {123, 45}};
  for (auto [x, y] : points) {
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
    auto reading = screen_->pointer();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->x, x);
    EXPECT_EQ(reading->y, y);
    EXPECT_EQ(reading->screen.x, 0);
    EXPECT_EQ(reading->screen.y, 0);
    EXPECT_EQ(reading->screen.width, 640);
    EXPECT_EQ(reading->screen.height, 480);
  }
  XCloseDisplay(d);
  // The bot's own cursor moves read back as well.
  screen_->setCursorPos(200, 100);
  auto reading = screen_->pointer();
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->x, 200);
  EXPECT_EQ(reading->y, 100);
}

}  // namespace
}  // namespace zoo
