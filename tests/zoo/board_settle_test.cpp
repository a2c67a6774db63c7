// The wait for the game's answer after a move, on the fake screen: which reads and pauses it
// takes. Read counts here are readBoard's own reads; the settle adds whole board reads only.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "boards.h"
#include "fake_screen.h"
#include "zoo/core/board_settle.h"
#include "zoo/core/play_cycle.h"
#include "zoo/core/tiles.h"

namespace zoo {
namespace {

using namespace testing;

// The screen showing `codes` alone.
void repaint(FakeScreen& screen, const Board& codes) {
  screen.clearPixels();
  paintBoard(screen, codes);
}

// The reads one readBoard takes of `codes`.
long readsOfOneBoard(const Board& codes) {
  FakeScreen screen;
  repaint(screen, codes);
  readBoard(screen, kBoardOrigin.x, kBoardOrigin.y);
  return screen.reads;
}

long countOf(const std::vector<std::string>& events, const std::string& event) {
  return std::count(events.begin(), events.end(), event);
}

const std::string kInterval = "sleep " + std::to_string(kSettleIntervalMs);

TEST(BoardSettle, WithoutAMoveBeforeItTheBoardIsReadOnceWithoutAPause) {
  FakeScreen screen;
  repaint(screen, noMoveCodes());
  ASSERT_TRUE(readSettledBoard(screen, screen, kBoardOrigin, false));
  EXPECT_EQ(board, noMoveCodes());
  EXPECT_EQ(screen.reads, readsOfOneBoard(noMoveCodes()));
  EXPECT_TRUE(screen.events.empty());
}

// The game answers once, a moment after the clicks (as the tile game does): the first read
// already shows the new board, the second confirms it. One extra board read, two intervals.
TEST(BoardSettle, ABoardRedrawnOnceSoonAfterTheClicksIsTakenAtTheSecondRead) {
  FakeScreen screen;
  repaint(screen, noMoveCodes(0));
  readBoard(screen, kBoardOrigin.x, kBoardOrigin.y);  // the board the move was made on
  screen.reads = 0;
  int intervals = 0;
  screen.onSleep = [&](int) {
    if (++intervals == 1) repaint(screen, noMoveCodes(1));
  };
  ASSERT_TRUE(readSettledBoard(screen, screen, kBoardOrigin, true));
  EXPECT_EQ(board, noMoveCodes(1));
  EXPECT_EQ(screen.events, std::vector<std::string>(2, kInterval));
  EXPECT_EQ(screen.reads, 2 * readsOfOneBoard(noMoveCodes(1)));
}

// A slow game: the old board is still shown for a while; reads that find it are no answer.
TEST(BoardSettle, TheOldBoardStillShownIsWaitedThrough) {
  FakeScreen screen;
  repaint(screen, noMoveCodes(0));
  readBoard(screen, kBoardOrigin.x, kBoardOrigin.y);
  int intervals = 0;
  screen.onSleep = [&](int) {
    if (++intervals == 5) repaint(screen, noMoveCodes(1));
  };
  ASSERT_TRUE(readSettledBoard(screen, screen, kBoardOrigin, true));
  EXPECT_EQ(board, noMoveCodes(1));
  EXPECT_EQ(screen.events, std::vector<std::string>(6, kInterval));
  EXPECT_EQ(screen.batches.size(), 1u + 6u);
}

TEST(BoardSettle, ABoardThatChangesForAWhileIsTakenOnceTwoReadsAgree) {
  // The game is still drawing: the board differs at each of the first three intervals.
  FakeScreen screen;
  repaint(screen, noMoveCodes(0));
  readBoard(screen, kBoardOrigin.x, kBoardOrigin.y);
  int intervals = 0;
  screen.onSleep = [&](int) {
    if (++intervals <= 3) repaint(screen, noMoveCodes(intervals));
  };
  ASSERT_TRUE(readSettledBoard(screen, screen, kBoardOrigin, true));
  EXPECT_EQ(board, noMoveCodes(3));
  EXPECT_EQ(screen.events, std::vector<std::string>(4, kInterval));
  EXPECT_EQ(screen.batches.size(), 1u + 4u);
}

// A screen served from a stream's frames (readLagMs) can show the game's first redraw, the
// selection of the move's first cell say, for a while before the next frame brings the rest:
// reads alike mean settled only once they span the lag. Live reads would take the first redraw.
TEST(BoardSettle, OnALaggingScreenTheBoardMustReadAlikeOverTheLag) {
  struct Case {
    int lagMs;
    Board expected;
    std::size_t intervals;
  };
  const int lagIntervals = 3;
  for (const Case& c : {Case{0, noMoveCodes(1), 2},
                        Case{lagIntervals * kSettleIntervalMs, noMoveCodes(2), 3 + lagIntervals}}) {
    SCOPED_TRACE("lag " + std::to_string(c.lagMs) + " ms");
    FakeScreen screen;
    screen.readLag = c.lagMs;
    repaint(screen, noMoveCodes(0));
    readBoard(screen, kBoardOrigin.x, kBoardOrigin.y);
    int intervals = 0;
    screen.onSleep = [&](int) {
      ++intervals;
      if (intervals == 1) repaint(screen, noMoveCodes(1));  // the first frame after the clicks
      if (intervals == 3) repaint(screen, noMoveCodes(2));  // the next one, held back a while
    };
    ASSERT_TRUE(readSettledBoard(screen, screen, kBoardOrigin, true));
    EXPECT_EQ(board, c.expected);
    EXPECT_EQ(screen.events, std::vector<std::string>(c.intervals, kInterval));
  }
}

TEST(BoardSettle, ABoardThatNeverSettlesIsTakenAsLastReadAtTheBound) {
  FakeScreen screen;
  repaint(screen, noMoveCodes(0));
  readBoard(screen, kBoardOrigin.x, kBoardOrigin.y);
  int intervals = 0;
  screen.onSleep = [&](int) { repaint(screen, noMoveCodes(++intervals)); };
  ASSERT_TRUE(readSettledBoard(screen, screen, kBoardOrigin, true));
  const int bound = kSettleBoundMs / kSettleIntervalMs;
  EXPECT_EQ(intervals, bound);
  EXPECT_EQ(screen.events, std::vector<std::string>(std::size_t(bound), kInterval));
  EXPECT_EQ(board, noMoveCodes(bound));
}

// The move changed nothing on the screen (a refused swap, clicks that went elsewhere): the game
// may simply not have answered yet, so the bound is waited out.
TEST(BoardSettle, ABoardTheMoveDidNotChangeIsTakenAtTheBound) {
  FakeScreen screen;
  repaint(screen, noMoveCodes());
  readBoard(screen, kBoardOrigin.x, kBoardOrigin.y);
  screen.reads = 0;
  ASSERT_TRUE(readSettledBoard(screen, screen, kBoardOrigin, true));
  const int bound = kSettleBoundMs / kSettleIntervalMs;
  EXPECT_EQ(board, noMoveCodes());
  EXPECT_EQ(screen.reads, bound * readsOfOneBoard(noMoveCodes()));
  EXPECT_EQ(screen.events, std::vector<std::string>(std::size_t(bound), kInterval));
}

TEST(BoardSettle, AStopDuringTheWaitEndsIt) {
  FakeScreen screen;
  repaint(screen, noMoveCodes(0));
  readBoard(screen, kBoardOrigin.x, kBoardOrigin.y);
  int intervals = 0;
  screen.onSleep = [&](int) { repaint(screen, noMoveCodes(++intervals)); };
  screen.sleepsBeforeStop = 2;
  EXPECT_FALSE(readSettledBoard(screen, screen, kBoardOrigin, true));
  EXPECT_EQ(screen.events.size(), 3u);
  EXPECT_EQ(screen.batches.size(), 1u + 2u);
}

// Two cycles, the game answering the first cycle's move right after its clicks: the second
// cycle begins with the settle, whose one extra board read is the only read it adds, and prints
// the new board once, as before.
TEST(BoardSettle, TheCycleAfterAMoveReadsTheAnswerTwiceAndPrintsItOnce) {
  Board codes = noMoveCodes();
  codes[0][6] = codes[1][6] = codes[3][6] = 9;  // pattern 1 at (0, 6): move (2, 6) right
  Board answer = codes;
  answer[7][0] = 1 + answer[7][0] % 7;
  FakeScreen screen;
  repaint(screen, codes);
  MoveResult move;
  CycleState state;
  std::ostringstream out;
  ASSERT_EQ(playCycle(screen, screen, out, kBoardOrigin, move, state), CycleEnd::Played);
  const long firstCycleReads = screen.reads;
  EXPECT_EQ(firstCycleReads, readsOfOneBoard(codes));
  ASSERT_EQ(countOf(screen.events, "down"), 2);
  EXPECT_EQ(countOf(screen.events, kInterval), 0);
  repaint(screen, answer);

  screen.events.clear();
  std::ostringstream second;
  ASSERT_EQ(playCycle(screen, screen, second, kBoardOrigin, move, state), CycleEnd::Played);
  EXPECT_EQ(screen.reads - firstCycleReads, 2 * readsOfOneBoard(answer));
  EXPECT_EQ(second.str().substr(0, 8 * 25), boardText(answer));
  ASSERT_GE(screen.events.size(), 3u);
  EXPECT_EQ(screen.events[0], kInterval);
  EXPECT_EQ(screen.events[1], kInterval);
  EXPECT_EQ(screen.events[2], "sleep 200");
  EXPECT_EQ(countOf(screen.events, kInterval), 2);
}

TEST(BoardSettle, NoSettleAfterACycleThatClickedNothing) {
  FakeScreen screen;
  repaint(screen, noMoveCodes());
  MoveResult move;
  CycleState state;
  std::ostringstream out;
  for (int cycle = 0; cycle < 3; ++cycle)
    ASSERT_EQ(playCycle(screen, screen, out, kBoardOrigin, move, state), CycleEnd::Played);
  EXPECT_EQ(screen.reads, 3 * readsOfOneBoard(noMoveCodes()));
  EXPECT_EQ(screen.events, std::vector<std::string>(3, "sleep 200"));
}

}  // namespace
}  // namespace zoo
