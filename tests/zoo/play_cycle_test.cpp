/*
 * Tests one play cycle and the bot's outer loop against a FakeScreen that records sleeps, cursor
 * moves and button presses as text events and counts pixel reads. Each case builds a board from
 * noMoveCodes with a few cells overridden and paints it. It then runs playCycle, which prints the
 * board dump, sleeps 200, and only then prints its result line and clicks. A stop reported during
 * that sleep ends the cycle with nothing clicked. runBot searches for the board first, sleeping
 * 1000 after each failed scan, then repeats cycles at the found origin until the screen reports a
 * stop.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "boards.h"
#include "fake_screen.h"
#include "zoo/core/play_cycle.h"
#include "zoo/core/tiles.h"

namespace zoo {
namespace {

using namespace testing;

// Builds the event text for a cursor move given relative to the board origin. The cases click cell
// centres at 34 * column + 15, 34 * row + 15, so cell (2, 6) is at(83, 219).
std::string at(int dx, int dy) {
  return "move " + std::to_string(kBoardOrigin.x + dx) + "," + std::to_string(kBoardOrigin.y + dy);
}

struct CycleCase {
  const char* name;
  std::vector<std::tuple<int, int, int>> changes;  // (c, r, code) over the no-move board
  std::string moveLine;
  std::vector<std::string> events;  // after the board has been read
};

class PlayCycleTable : public ::testing::TestWithParam<CycleCase> {};

TEST_P(PlayCycleTable, PrintsThenClicks) {
  const CycleCase& c = GetParam();
  Board codes = noMoveCodes();
  // Tuple order is column, row, code, and the board is indexed column first, matching the (c, r)
  // pairs in the case names.
  for (auto [col, row, code] : c.changes) codes[col][row] = code;
  FakeScreen screen;
  paintBoard(screen, codes);
  std::ostringstream out;
  MoveResult move;
  CycleState state;
  // Played is returned even when the board is not ready or no move is found; only a stop during
  // the pause changes it.
  ASSERT_EQ(playCycle(screen, screen, out, kBoardOrigin, move, state), CycleEnd::Played);
  EXPECT_EQ(out.str(), boardText(codes) + c.moveLine) << c.name;
  EXPECT_EQ(screen.events, c.events) << c.name;
}

// Every outcome sleeps 200 first. In case2, (2, 6) is clicked at (83, 219) and its right neighbour
// (3, 6) at (117, 219), each with a down and an up. A code 0 cell is printed with the board and
// the cycle reports not ready instead of searching. The special tile (code 8) is clicked once and
// is chosen over the row-6 pattern that is also painted.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PlayCycleTable,
    ::testing::Values(
        CycleCase{"not ready: printed with its zero, nothing clicked",
                  {{3, 5, 0}},
                  "not ready\n",
                  {"sleep 200"}},
        CycleCase{"no move", {}, "not find\n", {"sleep 200"}},
        CycleCase{"pattern 1 at (0, 6): move (2, 6) right",
                  {{0, 6, 9}, {1, 6, 9}, {3, 6, 9}},
                  "type:1 move(2,6) to right\n",
                  {"sleep 200", at(83, 219), "down", "up", at(117, 219), "down", "up"}},
        CycleCase{"pattern 7 at (1, 4): move (1, 4) down",
                  {{1, 4, 9}, {2, 5, 9}, {3, 5, 9}},
                  "type:7 move(1,4) to down\n",
                  {"sleep 200", at(49, 151), "down", "up", at(49, 185), "down", "up"}},
        CycleCase{"special tile at (4, 0): one click",
                  {{4, 0, 8}, {0, 6, 9}, {1, 6, 9}, {3, 6, 9}},
                  "type:0 move(4,0) to click\n",
                  {"sleep 200", at(151, 15), "down", "up"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A cycle that finds only a special tile leaves move.type as the earlier pattern find set it,
// while the printed line shows type 0. The tile at (5, 5) is chosen even though the row-6 pattern
// is still painted.
TEST(PlayCycle, SpecialTileLineDoesNotRepeatAnEarlierPatternNumber) {
  Board codes = noMoveCodes();
  codes[0][6] = codes[1][6] = codes[3][6] = 9;
  FakeScreen first;
  paintBoard(first, codes);
  std::ostringstream out;
  MoveResult move;
  CycleState state;
  playCycle(first, first, out, kBoardOrigin, move, state);
  EXPECT_EQ(move.type, 1);

  codes[5][5] = 8;
  FakeScreen second;
  paintBoard(second, codes);
  std::ostringstream out2;
  CycleState fresh;
  playCycle(second, second, out2, kBoardOrigin, move, fresh);
  EXPECT_EQ(out2.str(), boardText(codes) + "type:0 move(5,5) to click\n");
  EXPECT_EQ(move.type, 1);  // the finder keeps it; only the printed line says 0
}

TEST(PlayCycle, StopDuringThePauseClicksNothing) {
  Board codes = noMoveCodes();
  codes[0][6] = codes[1][6] = codes[3][6] = 9;
  FakeScreen screen;
  paintBoard(screen, codes);
  // Zero makes the first sleep report the stop, so the 200 pause is recorded but nothing after it
  // happens.
  screen.sleepsBeforeStop = 0;
  std::ostringstream out;
  MoveResult move;
  CycleState state;
  EXPECT_EQ(playCycle(screen, screen, out, kBoardOrigin, move, state), CycleEnd::Stopped);
  // The result line is written after the pause, so a stopped cycle prints only the board.
  EXPECT_EQ(out.str(), boardText(codes));
  EXPECT_EQ(screen.events, std::vector<std::string>{"sleep 200"});
}

TEST(RunBot, ScansAgainEverySecondUntilStopped) {
  FakeScreen screen;
  // Two sleeps pass and the third reports the stop, so three failed scans are printed and
  // recorded.
  screen.sleepsBeforeStop = 2;
  std::ostringstream out;
  EXPECT_EQ(runBot(screen, screen, out), CycleEnd::Stopped);
  const std::string line = "zoo keeper not found, scanning again\n";
  EXPECT_EQ(out.str(), line + line + line);
  EXPECT_EQ(screen.events, (std::vector<std::string>{"sleep 1000", "sleep 1000", "sleep 1000"}));
  // Each failed search reads 800000 pixels, so three scans count 2400000 reads.
  EXPECT_EQ(screen.reads, 3 * 800000);
}

TEST(RunBot, FindsTheBoardOnceThenPlaysCycles) {
  Board codes = noMoveCodes();
  FakeScreen screen;
  paintBoard(screen, codes);
  // The search matches this signature one pixel above and left of the origin, then puts the cursor
  // on the origin, recorded as at(0, 0) before any cycle.
  screen.paintSignature(kBoardOrigin.x - 1, kBoardOrigin.y - 1, kSignatureA, kSignatureB);
  screen.sleepsBeforeStop = 2;
  std::ostringstream out;
  EXPECT_EQ(runBot(screen, screen, out), CycleEnd::Stopped);
  const std::string cycle = boardText(codes) + "not find\n";
  // The board is found once. The third cycle is stopped in its pause, so it ends with the board
  // dump and no result line.
  EXPECT_EQ(out.str(), "find zoo keeper\n" + cycle + cycle + boardText(codes));
  EXPECT_EQ(screen.events,
            (std::vector<std::string>{at(0, 0), "sleep 200", "sleep 200", "sleep 200"}));
}

}  // namespace
}  // namespace zoo
