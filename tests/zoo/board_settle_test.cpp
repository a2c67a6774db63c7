// The wait for a settled board after a move, on the fake screen: which reads and pauses it
// takes. Read counts here are readBoard's own reads; the settle adds whole board reads only.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/board_settle.h"
#include "core/play_cycle.h"
#include "core/tiles.h"
#include "fake_screen.h"

namespace zoo {
namespace {

using testing::FakeScreen;

constexpr Origin kOrigin{40, 60};

void paintBoard(FakeScreen& screen, const Board& codes) {
  screen.clearPixels();
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r)
      if (codes[c][r] != 0) screen.paintTile(kOrigin.x + 34 * c, kOrigin.y + 34 * r, codes[c][r]);
}

// Codes on which no pattern fits; `step` varies the bottom-right cell, so that consecutive steps
// are different boards.
Board noMoveCodes(int step = 0) {
  Board b{};
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) b[c][r] = 1 + (c + 3 * r) % 7;
  b[7][7] = 1 + (b[7][7] - 1 + step) % 7;
  return b;
}

// The reads one readBoard takes of `codes`.
long readsOfOneBoard(const Board& codes) {
  FakeScreen screen;
  paintBoard(screen, codes);
  readBoard(screen, kOrigin.x, kOrigin.y);
  return screen.reads;
}

long countOf(const std::vector<std::string>& events, const std::string& event) {
  return std::count(events.begin(), events.end(), event);
}

const std::string kInterval = "sleep " + std::to_string(kSettleIntervalMs);

TEST(BoardSettle, WithoutAMoveBeforeItTheBoardIsReadOnceWithoutAPause) {
  FakeScreen screen;
  paintBoard(screen, noMoveCodes());
  ASSERT_TRUE(readSettledBoard(screen, screen, kOrigin, false));
  EXPECT_EQ(board, noMoveCodes());
  EXPECT_EQ(screen.reads, readsOfOneBoard(noMoveCodes()));
  EXPECT_TRUE(screen.events.empty());
}

TEST(BoardSettle, AStaticBoardCostsOneExtraReadAndOneInterval) {
  FakeScreen screen;
  paintBoard(screen, noMoveCodes());
  ASSERT_TRUE(readSettledBoard(screen, screen, kOrigin, true));
  EXPECT_EQ(board, noMoveCodes());
  EXPECT_EQ(screen.reads, 2 * readsOfOneBoard(noMoveCodes()));
  EXPECT_EQ(screen.events, std::vector<std::string>{kInterval});
  EXPECT_EQ(screen.batches.size(), 2u);
}

TEST(BoardSettle, ABoardThatChangesForAWhileIsTakenOnceTwoReadsAgree) {
  // The game is still drawing: the board differs at each of the first three intervals.
  FakeScreen screen;
  paintBoard(screen, noMoveCodes(0));
  int intervals = 0;
  screen.onSleep = [&](int) {
    if (++intervals <= 3) paintBoard(screen, noMoveCodes(intervals));
  };
  ASSERT_TRUE(readSettledBoard(screen, screen, kOrigin, true));
  EXPECT_EQ(board, noMoveCodes(3));
  EXPECT_EQ(countOf(screen.events, kInterval), 4);
  EXPECT_EQ(screen.events.size(), 4u);
  EXPECT_EQ(screen.batches.size(), 5u);
}

TEST(BoardSettle, ABoardThatNeverSettlesIsTakenAsLastReadAtTheBound) {
  FakeScreen screen;
  paintBoard(screen, noMoveCodes(0));
  int intervals = 0;
  screen.onSleep = [&](int) { paintBoard(screen, noMoveCodes(++intervals)); };
  ASSERT_TRUE(readSettledBoard(screen, screen, kOrigin, true));
  const int bound = kSettleBoundMs / kSettleIntervalMs;
  EXPECT_EQ(intervals, bound);
  EXPECT_EQ(screen.events, std::vector<std::string>(std::size_t(bound), kInterval));
  EXPECT_EQ(board, noMoveCodes(bound));
}

TEST(BoardSettle, AStopDuringTheWaitEndsIt) {
  FakeScreen screen;
  paintBoard(screen, noMoveCodes(0));
  int intervals = 0;
  screen.onSleep = [&](int) { paintBoard(screen, noMoveCodes(++intervals)); };
  screen.sleepsBeforeStop = 2;
  EXPECT_FALSE(readSettledBoard(screen, screen, kOrigin, true));
  EXPECT_EQ(screen.events.size(), 3u);
}

// Two cycles on a board that stays as it is: the second begins with the settle, whose one
// extra board read is the only read it adds, and prints the board once as before.
TEST(BoardSettle, TheCycleAfterAMoveReadsTheBoardTwiceAndPrintsItOnce) {
  Board codes = noMoveCodes();
  codes[0][6] = codes[1][6] = codes[3][6] = 9;  // pattern 1 at (0, 6): move (2, 6) right
  FakeScreen screen;
  paintBoard(screen, codes);
  MoveResult move;
  CycleState state;
  std::ostringstream out;
  ASSERT_EQ(playCycle(screen, screen, out, kOrigin, move, state), CycleEnd::Played);
  const long firstCycleReads = screen.reads;
  EXPECT_EQ(firstCycleReads, readsOfOneBoard(codes));
  ASSERT_EQ(countOf(screen.events, "down"), 2);
  EXPECT_EQ(countOf(screen.events, kInterval), 0);

  screen.events.clear();
  std::ostringstream second;
  ASSERT_EQ(playCycle(screen, screen, second, kOrigin, move, state), CycleEnd::Played);
  EXPECT_EQ(screen.reads - firstCycleReads, 2 * readsOfOneBoard(codes));
  EXPECT_EQ(second.str(), out.str());
  ASSERT_GE(screen.events.size(), 2u);
  EXPECT_EQ(screen.events[0], kInterval);
  EXPECT_EQ(screen.events[1], "sleep 200");
  EXPECT_EQ(countOf(screen.events, kInterval), 1);
}

TEST(BoardSettle, NoSettleAfterACycleThatClickedNothing) {
  FakeScreen screen;
  paintBoard(screen, noMoveCodes());
  MoveResult move;
  CycleState state;
  std::ostringstream out;
  for (int cycle = 0; cycle < 3; ++cycle)
    ASSERT_EQ(playCycle(screen, screen, out, kOrigin, move, state), CycleEnd::Played);
  EXPECT_EQ(screen.reads, 3 * readsOfOneBoard(noMoveCodes()));
  EXPECT_EQ(screen.events, std::vector<std::string>(3, "sleep 200"));
}

}  // namespace
}  // namespace zoo
