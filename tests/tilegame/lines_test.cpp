/*
 * Checks the line rules on boards written as digit rows. A table of boards is compared with the
 * runs findRuns reports, and a table of swaps with swapCompletesLine's answers. hasMove is tried
 * on a dead board, and again once a special tile is placed on it. The last test builds 3000 random
 * boards with no standing line and checks two things: that hasMove agrees with zoo's move finder,
 * and that every move zoo reports is a swap swapCompletesLine accepts.
 */
#include <gtest/gtest.h>

#include "grids.h"
#include "tools/tilegame/core/game.h"
#include "tools/tilegame/core/lines.h"

namespace tilegame {
namespace {

using testing::rows;

// A run is written as its first cell (column, row), whether it is vertical, and its length; for
// example {{4, 7}, false, 4} is row 7, columns 4 to 7. The expected runs must come in findRuns'
// own order, since whole vectors are compared.
struct RunsCase {
  const char* name;
  std::array<const char*, 8> board;
  std::vector<Run> runs;
};

// Lets gtest name a failing case by its description instead of dumping the struct's bytes.
void PrintTo(const RunsCase& c, std::ostream* os) {
  *os << c.name;
}

class FindRunsTable : public ::testing::TestWithParam<RunsCase> {};

TEST_P(FindRunsTable, FindsEveryMaximalRun) {
  const RunsCase& c = GetParam();
  EXPECT_EQ(findRuns(rows(c.board)), c.runs) << c.name;
}

// gtest test names may hold only letters, digits and underscores, so each case is named by its
// index and the description is kept for messages.
INSTANTIATE_TEST_SUITE_P(
    Boards, FindRunsTable,
    ::testing::Values(RunsCase{"none", testing::kDeadRows, {}},
                      RunsCase{"three at the left of row 0",
                               {"11121212", "34343434", "12121212", "34343434", "56565656",
                                "79797979", "56565656", "79797979"},
                               {{{0, 0}, false, 3}}},
                      RunsCase{"four touching the right edge of row 7",
                               {"12121212", "34343434", "12121212", "34343434", "56565656",
                                "79797979", "56565656", "79793333"},
                               {{{4, 7}, false, 4}}},
                      RunsCase{"vertical five at the bottom of column 7",
                               {"12121212", "34343434", "12121212", "34343431", "56565651",
                                "79797971", "56565651", "79797971"},
                               {{{7, 3}, true, 5}}},
                      RunsCase{"a cross: one horizontal and one vertical run",
                               {"12121212", "34343434", "12151212", "34555434", "56755656",
                                "79797979", "56565656", "79797979"},
                               {{{2, 3}, false, 3}, {{3, 2}, true, 3}}},
                      RunsCase{"special tiles never form a run",
                               {"88812121", "34343434", "82121212", "84343434", "56565656",
                                "79797979", "56565656", "79797979"},
                               {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// a and b are (column, row) cells; completes is the expected answer for swapping them.
struct SwapCase {
  Cell a, b;
  bool completes;
};

TEST(SwapCompletesLine, OnlyNeighbourSwapsOfOrdinaryTilesThatMakeALine) {
  // Row 0 reads 1 1 2 1: swapping (2,0) and (3,0) completes 1 1 1.
  Grid grid = rows({"11215212", "34343434", "12121212", "34343434", "56565656", "79797979",
                    "56565656", "79797989"});
  const SwapCase cases[] = {
      {{2, 0}, {3, 0}, true},   // completes row 0
      {{3, 0}, {2, 0}, true},   // either order
      {{2, 0}, {2, 1}, false},  // 2 and 3 exchange places: no line either way
      {{2, 0}, {4, 0}, false},  // not neighbours
      {{0, 0}, {1, 1}, false},  // diagonal
      {{6, 7}, {5, 7}, false},  // the special tile at (6,7) takes part in no swap
      {{7, 0}, {8, 0}, false},  // off the board
  };
  // The message prints both cells, so a failing row of the table identifies itself.
  for (const SwapCase& c : cases)
    EXPECT_EQ(swapCompletesLine(grid, c.a, c.b), c.completes)
        << c.a.c << "," << c.a.r << " with " << c.b.c << "," << c.b.r;
}

TEST(HasMove, DeadBoardHasNoneAndASpecialTileIsAlwaysOne) {
  // kDeadRows has no swap that completes a line, so the true result after setting (4,4) comes from
  // the special tile alone.
  Grid dead = rows(testing::kDeadRows);
  EXPECT_FALSE(hasMove(dead));
  dead.set({4, 4}, kSpecial);
  EXPECT_TRUE(hasMove(dead));
}

// zoo's sixteen patterns find a move exactly when a swap completes a line on a settled board of
// ordinary tiles: the game deals anew exactly when zoo would find nothing.
TEST(HasMove, AgreesWithZoosMoveFinderOnManyBoards) {
  // The fixed seed gives the same 3000 boards on every run, and grid.digits() in a failure message
  // is enough to rebuild the failing board.
  Rng rng(2024);
  int withMove = 0, withoutMove = 0;
  for (int i = 0; i < 3000; ++i) {
    Grid grid = rows(testing::kDeadRows);
    // Random boards without a standing line, from nearly dead to lively.
    int changes = rng.below(12);
    for (int k = 0; k < changes; ++k) {
      Cell x{rng.below(8), rng.below(8)};
      int before = grid.at(x);
      grid.set(x, randomKind(rng));
      // A change that makes a standing line is undone, so every board compared stays settled, the
      // only kind the comparison above is stated for.
      if (hasLine(grid)) grid.set(x, before);
    }
    ASSERT_FALSE(hasLine(grid));
    testing::ZooMove m = testing::zooFindMove(grid);
    // ZooMove starts movX at -1, so a negative value means zoo found no move.
    bool zooFound = m.movX >= 0;
    ASSERT_EQ(hasMove(grid), zooFound) << grid.digits();
    (zooFound ? withMove : withoutMove) += 1;
    if (zooFound) {
      Cell a{m.movX, m.movY};
      // zoo reports a cell and a direction: kTurnRight pairs it with the cell one column right,
      // anything else with the cell one row down. For example, "(2, 2) swaps right" means (2,2)
      // and (3,2).
      Cell b = m.turn == zoo::kTurnRight ? Cell{m.movX + 1, m.movY} : Cell{m.movX, m.movY + 1};
      EXPECT_TRUE(swapCompletesLine(grid, a, b)) << grid.digits();
    }
  }
  // Both outcomes were exercised.
  EXPECT_GT(withMove, 100);
  EXPECT_GT(withoutMove, 100);
}

}  // namespace
}  // namespace tilegame
