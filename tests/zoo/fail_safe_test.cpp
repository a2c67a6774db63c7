// The fail-safe: a pointer thrown into a corner of the screen stops the bot before its next
// click; where the bot put the cursor itself does not count.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "boards.h"
#include "fake_screen.h"
#include "zoo/core/board_search.h"
#include "zoo/core/fail_safe.h"
#include "zoo/core/play_cycle.h"
#include "zoo/core/tiles.h"

namespace zoo {
namespace {

using namespace testing;

struct CornerCase {
  int x, y;
  ScreenRect screen;
  bool corner;
};

TEST(FailSafe, CornersAreTheFourPixelSquaresAtTheCornersOfThePointersScreen) {
  const ScreenRect small{0, 0, 640, 480};
  // A monitor left of the primary one: its coordinates are negative.
  const ScreenRect left{-1920, -200, 1920, 1080};
  const CornerCase cases[] = {
      {0, 0, small, true},       {3, 3, small, true},      {4, 0, small, false},
      {0, 4, small, false},      {639, 0, small, true},    {636, 3, small, true},
      {635, 0, small, false},    {0, 479, small, true},    {639, 479, small, true},
      {639, 475, small, false},  {320, 0, small, false},   {0, 240, small, false},
      {320, 240, small, false},  {640, 480, small, false}, {-1, -1, small, false},
      {-1920, -200, left, true}, {-1, 879, left, true},    {-1, -200, left, true},
      {-1920, 879, left, true},  {0, 0, left, false},      {-960, -200, left, false},
  };
  for (const CornerCase& c : cases)
    EXPECT_EQ(inScreenCorner({c.x, c.y, c.screen}), c.corner)
        << c.x << "," << c.y << " on " << c.screen.x << "," << c.screen.y << " " << c.screen.width
        << "x" << c.screen.height;
}

TEST(FailSafe, OnlyAPointerTheBotDidNotPutThereCounts) {
  FakeScreen screen(640, 480);
  OwnCursor own;
  screen.pointerAt = Screen::PointerReading{0, 0, {0, 0, 640, 480}};
  EXPECT_EQ(pointerThrownToCorner(screen, own), (Point{0, 0}));
  own.origin = Point{1, 1};
  screen.pointerAt->x = screen.pointerAt->y = 1;
  EXPECT_EQ(pointerThrownToCorner(screen, own), std::nullopt);
  own.lastClick = Point{638, 2};
  screen.pointerAt->x = 638;
  screen.pointerAt->y = 2;
  EXPECT_EQ(pointerThrownToCorner(screen, own), std::nullopt);
  screen.pointerAt->x = 639;
  EXPECT_EQ(pointerThrownToCorner(screen, own), (Point{639, 2}));
  // A platform that cannot tell where the pointer is: no fail-safe, the bot plays.
  screen.pointerAt.reset();
  EXPECT_EQ(pointerThrownToCorner(screen, own), std::nullopt);
  EXPECT_EQ(screen.pointerQueries, 5);
}

// A board whose one move is pattern 1 at (0, 6): (2, 6) swapped with its right neighbour.
Board oneMoveCodes() {
  Board b = testing::noMoveCodes();
  b[0][6] = b[1][6] = b[3][6] = 9;
  return b;
}

std::string corner(int x, int y) {
  return "stopped: the pointer is in a corner of the screen (" + std::to_string(x) + "," +
         std::to_string(y) + "), nothing more is clicked\n";
}

class ThrownToCorner : public ::testing::TestWithParam<Point> {};

TEST_P(ThrownToCorner, BeforeTheFirstClickNothingIsClicked) {
  const Point at = GetParam();
  FakeScreen screen(1024, 768);
  paintBoard(screen, oneMoveCodes(), kBoardOrigin);
  screen.pointerAt->x = at.x;
  screen.pointerAt->y = at.y;
  MoveResult move;
  CycleState state;
  std::ostringstream out;
  EXPECT_EQ(playCycle(screen, screen, out, kBoardOrigin, move, state), CycleEnd::FailSafe);
  EXPECT_EQ(out.str(), boardText(oneMoveCodes()) + corner(at.x, at.y));
  EXPECT_EQ(screen.events, std::vector<std::string>{"sleep 200"});
  EXPECT_EQ(screen.pointerQueries, 1);
}

TEST_P(ThrownToCorner, BeforeTheSecondClickOnlyTheFirstIsMade) {
  const Point at = GetParam();
  FakeScreen screen(1024, 768);
  paintBoard(screen, oneMoveCodes(), kBoardOrigin);
  // The person throws the pointer while the bot makes its first click.
  screen.onPointerQuery = [&](int query) {
    if (query == 2) screen.pointerAt->x = at.x, screen.pointerAt->y = at.y;
  };
  MoveResult move;
  CycleState state;
  std::ostringstream out;
  EXPECT_EQ(playCycle(screen, screen, out, kBoardOrigin, move, state), CycleEnd::FailSafe);
  EXPECT_EQ(out.str(),
            boardText(oneMoveCodes()) + "type:1 move(2,6) to right\n" + corner(at.x, at.y));
  EXPECT_EQ(screen.events, (std::vector<std::string>{"sleep 200", "move 123,279", "down", "up"}));
}

INSTANTIATE_TEST_SUITE_P(Corners, ThrownToCorner,
                         ::testing::Values(Point{0, 0}, Point{1023, 0}, Point{0, 767},
                                           Point{1023, 767}, Point{2, 765}),
                         [](const auto& info) {
                           return "at_" + std::to_string(info.param.x) + "_" +
                                  std::to_string(info.param.y);
                         });

TEST(FailSafe, RunBotEndsWithItAndPlaysNoFurtherCycle) {
  FakeScreen screen(1024, 768);
  paintBoard(screen, oneMoveCodes(), kBoardOrigin);
  screen.paintSignature(kBoardOrigin.x - 1, kBoardOrigin.y - 1, kSignatureA, kSignatureB);
  // Three moves, then the pointer goes to the top-right corner.
  screen.onPointerQuery = [&](int query) {
    if (query == 7) screen.pointerAt->x = 1023, screen.pointerAt->y = 0;
  };
  std::ostringstream out;
  EXPECT_EQ(runBot(screen, screen, out), CycleEnd::FailSafe);
  EXPECT_EQ(std::count(screen.events.begin(), screen.events.end(), "down"), 6);
  EXPECT_EQ(screen.pointerQueries, 7);
  const std::string text = out.str();
  EXPECT_EQ(text.substr(text.size() - corner(1023, 0).size()), corner(1023, 0));
}

// The board flush against the top-left corner: the search leaves the cursor on the origin
// (1, 1), inside the corner square; that is the bot's own doing and it plays on.
TEST(FailSafe, TheBotsOwnCursorInACornerDoesNotStopIt) {
  const Origin origin{1, 1};
  FakeScreen screen(640, 480);
  paintBoard(screen, oneMoveCodes(), origin);
  screen.paintSignature(0, 0, kSignatureA, kSignatureB);
  screen.sleepsBeforeStop = 60;
  std::ostringstream out;
  EXPECT_EQ(runBot(screen, screen, out), CycleEnd::Stopped);
  EXPECT_EQ(screen.events.front(), "move 1,1");
  EXPECT_GE(std::count(screen.events.begin(), screen.events.end(), "down"), 4);
  EXPECT_EQ(out.str().find("stopped"), std::string::npos);
}

}  // namespace
}  // namespace zoo
