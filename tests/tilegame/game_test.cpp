/*
 * Tests the rules of the tile game: click sequences on a fixed layout, kept and rejected swaps,
 * special tiles, seeded dealing, and how starting layouts are settled or redealt. Each Game is
 * built from a seed and an optional layout. Every click returns a ClickOutcome whose kind, cells,
 * cleared count, score and dealt flag the tests check. Throughout, the grid must hold no standing
 * line and must still offer a move. A long randomized game driven by zoo's move finder checks
 * these rules over thousands of clicks.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "grids.h"
#include "tools/tilegame/core/game.h"
#include "tools/tilegame/core/lines.h"

namespace tilegame {
namespace {

using testing::rows;

// Row 0 reads 1 1 2 1 ...: swapping (2,0) with (3,0) completes 1 1 1. A special tile at (7,7).
const std::array<const char*, 8> kPlayRows = {"11215212", "34343434", "12121212", "34343434",
                                              "56565656", "79797979", "56565656", "79797978"};

// A click, the outcome kind it must give, and the selection expected afterwards (nullopt means
// none).
struct ClickStep {
  Cell cell;
  ClickKind kind;
  std::optional<Cell> selectedAfter;
};

struct ClickCase {
  const char* name;
  std::vector<ClickStep> steps;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
  *os << c.name;
}

class ClickSequences : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickSequences, SelectionAndSwapRules) {
  const ClickCase& c = GetParam();
  // The layout must be kept unchanged, so that the cells named in the cases hold the tiles their
  // names assume.
  Game game(1, rows(kPlayRows));
  ASSERT_EQ(game.grid(), rows(kPlayRows));
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const ClickStep& step = c.steps[i];
    Grid before = game.grid();
    ClickOutcome outcome = game.click(step.cell);
    EXPECT_EQ(outcome.kind, step.kind) << c.name << ", click " << i;
    EXPECT_EQ(game.selected(), step.selectedAfter) << c.name << ", click " << i;
    // A click that reports no board change must leave the grid exactly as it was, so a rejected
    // swap leaves no trace.
    if (!outcome.boardChanged()) {
      EXPECT_EQ(game.grid(), before) << c.name << ", click " << i;
    }
  }
}

// (4,1) is no neighbour of (2,0), and (3,2) touches (4,1) only diagonally, so both clicks move the
// selection. In column 0, swapping rows 4 and 5 gives 1,3,1,3,7,5,5,7 and completes nothing; the
// selection is cleared, so clicking (0,5) again selects it.
INSTANTIATE_TEST_SUITE_P(
    Rules, ClickSequences,
    ::testing::Values(ClickCase{"select", {{{2, 0}, ClickKind::Selected, Cell{2, 0}}}},
                      ClickCase{"same cell again unselects",
                                {{{2, 0}, ClickKind::Selected, Cell{2, 0}},
                                 {{2, 0}, ClickKind::Deselected, std::nullopt}}},
                      ClickCase{"a cell that is no neighbour moves the selection",
                                {{{2, 0}, ClickKind::Selected, Cell{2, 0}},
                                 {{4, 1}, ClickKind::Selected, Cell{4, 1}},
                                 {{3, 2}, ClickKind::Selected, Cell{3, 2}}}},
                      ClickCase{"a swap that completes a line is kept",
                                {{{2, 0}, ClickKind::Selected, Cell{2, 0}},
                                 {{3, 0}, ClickKind::SwapKept, std::nullopt}}},
                      ClickCase{"the same swap from the other side",
                                {{{3, 0}, ClickKind::Selected, Cell{3, 0}},
                                 {{2, 0}, ClickKind::SwapKept, std::nullopt}}},
                      ClickCase{"a swap that completes nothing is undone",
                                {{{0, 4}, ClickKind::Selected, Cell{0, 4}},
                                 {{0, 5}, ClickKind::SwapRejected, std::nullopt},
                                 {{0, 5}, ClickKind::Selected, Cell{0, 5}}}},
                      ClickCase{"a special tile is used by one click, even with a selection",
                                {{{6, 7}, ClickKind::Selected, Cell{6, 7}},
                                 {{7, 7}, ClickKind::SpecialUsed, std::nullopt}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Game, KeptSwapClearsScoresAndSettles) {
  Game game(1, rows(kPlayRows));
  game.click({2, 0});
  // Row 0 goes from 1 1 2 1 to 1 1 1 2.
  ClickOutcome outcome = game.click({3, 0});
  ASSERT_EQ(outcome.kind, ClickKind::SwapKept);
  EXPECT_EQ(outcome.first, (Cell{2, 0}));
  EXPECT_EQ(outcome.second, (Cell{3, 0}));
  EXPECT_GE(outcome.cleared, 3);
  // At least 3 tiles cleared at 10 points each. Since the game started at 0, the outcome's score
  // equals the game's total.
  EXPECT_GE(outcome.score, 30);
  EXPECT_EQ(outcome.score, game.score());
  EXPECT_FALSE(hasLine(game.grid()));
  EXPECT_TRUE(hasMove(game.grid()));
}

TEST(Game, SpecialTileClearsTheMostCommonKind) {
  Grid layout = rows(kPlayRows);
  // Ten tiles of kind 1 after these changes; no other kind has more than eight.
  layout.set({0, 4}, 1);
  layout.set({2, 4}, 1);
  Game game(3, layout);
  ASSERT_EQ(game.grid(), layout);
  int ones = 0;
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) ones += layout.at({c, r}) == 1;
  ASSERT_EQ(mostCommonKind(layout), 1);
  ClickOutcome outcome = game.click({7, 7});
  ASSERT_EQ(outcome.kind, ClickKind::SpecialUsed);
  EXPECT_EQ(outcome.clearedKind, 1);
  // Cascades after the clear may remove more tiles, so only lower bounds hold: every 1, at 10
  // points each.
  EXPECT_GE(outcome.cleared, ones);
  EXPECT_GE(outcome.score, 10L * ones);
  EXPECT_FALSE(hasLine(game.grid()));
}

TEST(MostCommonKind, TiesGoToTheLowestCodeAndSpecialsDoNotCount) {
  Grid grid = rows({"88888888", "88888888", "88888888", "88888888", "88888888", "88888888",
                    "88888888", "99776688"});
  // 9, 7 and 6 each appear twice; the lowest, 6, wins, and the many 8s do not count.
  EXPECT_EQ(mostCommonKind(grid), 6);
  // A third 9 makes 9 the single most common kind.
  grid.set({6, 7}, 9);
  EXPECT_EQ(mostCommonKind(grid), 9);
}

TEST(Deal, BoardsHaveNoLineButAMoveAndOrdinaryTilesOnly) {
  // Every seed from 0 to 299 must deal a board with no line, a move, and only ordinary tiles.
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    Rng rng(seed);
    Grid grid = deal(rng);
    ASSERT_FALSE(hasLine(grid)) << "seed " << seed << ": " << grid.digits();
    ASSERT_TRUE(hasMove(grid)) << "seed " << seed << ": " << grid.digits();
    for (int c = 0; c < 8; ++c)
      for (int r = 0; r < 8; ++r) ASSERT_TRUE(isOrdinary(grid.at({c, r})));
  }
}

TEST(Game, SameSeedSameGame) {
  // Seeds alone decide the board. The check that 78 differs from 77 holds for these two seeds. A
  // game built without a layout counts as dealt at start.
  Game a(77), b(77), other(78);
  EXPECT_EQ(a.grid(), b.grid());
  EXPECT_NE(a.grid(), other.grid());
  EXPECT_TRUE(a.dealtAtStart());
}

TEST(Game, LayoutWithStandingLinesIsSettledWithoutPoints) {
  // Row 0 starts with a standing 1 1 1. It is cleared while settling and earns no points.
  Game game(4, rows({"11121212", "34343434", "12121212", "34343434", "56565656", "79797979",
                     "56565656", "79797979"}));
  EXPECT_FALSE(hasLine(game.grid()));
  EXPECT_EQ(game.score(), 0);
}

TEST(Game, LayoutWithoutAMoveIsDealtAnew) {
  // A layout with no move is replaced by a fresh deal that has one.
  Game game(4, rows(testing::kDeadRows));
  EXPECT_TRUE(game.dealtAtStart());
  EXPECT_NE(game.grid(), rows(testing::kDeadRows));
  EXPECT_TRUE(hasMove(game.grid()));
}

// The layout the end-to-end test starts from: zoo's first move makes a special tile.
TEST(Game, ZoosFirstMoveOnTheFiveMakerLayoutMakesASpecialTile) {
  Grid layout = rows(testing::kFiveMakerRows);
  ASSERT_FALSE(hasLine(layout));
  testing::ZooMove m = testing::zooFindMove(layout);
  // A right turn at (2,2) means swapping (2,2) with (3,2), the two clicks made below.
  ASSERT_EQ(m.turn, zoo::kTurnRight);
  ASSERT_EQ(m.movX, 2);
  ASSERT_EQ(m.movY, 2);
  Game game(7, layout);
  ASSERT_EQ(game.grid(), layout);
  game.click({2, 2});
  ClickOutcome outcome = game.click({3, 2});
  ASSERT_EQ(outcome.kind, ClickKind::SwapKept);
  // The special made at (2,2) falls past the two cleared cells below it.
  EXPECT_EQ(game.grid().at({2, 4}), kSpecial) << game.grid().digits();
  // After the swap, zoo's next move is a single click on the special tile.
  testing::ZooMove next = testing::zooFindMove(game.grid());
  EXPECT_EQ(next.turn, zoo::kTurnClick);
  EXPECT_GE(next.movX, 0);
}

}  // namespace
}  // namespace tilegame

namespace tilegame {
namespace {

// Many games played by zoo's own move finder, with random clicks mixed in: after every click the
// board is full, no line stands and a move exists; the score never falls; dealing anew after a
// move and making and using special tiles all happen along the way.
TEST(Game, LongPlayKeepsTheBoardSettledAndPlayable) {
  int deals = 0, specialsUsed = 0, kept = 0, rejected = 0;
  // chooser is separate from the games' seeds, so the random clicks are the same on every run.
  Rng chooser(99);
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Game game(seed);
    long score = 0;
    for (int step = 0; step < 300; ++step) {
      std::vector<Cell> clicks;
      // About one step in ten clicks a random cell. Such a click may select, deselect, or complete
      // a swap with a pending selection.
      if (chooser.below(10) == 0) {
        clicks.push_back({chooser.below(8), chooser.below(8)});
      } else {
        testing::ZooMove m = testing::zooFindMove(game.grid());
        ASSERT_GE(m.movX, 0) << "zoo found nothing on " << game.grid().digits();
        clicks.push_back({m.movX, m.movY});
        // Right and down moves need a second click on the neighbour; any other turn is a single
        // click.
        if (m.turn == zoo::kTurnRight) clicks.push_back({m.movX + 1, m.movY});
        if (m.turn == zoo::kTurnDown) clicks.push_back({m.movX, m.movY + 1});
      }
      for (Cell cell : clicks) {
        ClickOutcome outcome = game.click(cell);
        deals += outcome.dealt;
        specialsUsed += outcome.kind == ClickKind::SpecialUsed;
        kept += outcome.kind == ClickKind::SwapKept;
        rejected += outcome.kind == ClickKind::SwapRejected;
        const Grid& grid = game.grid();
        for (int c = 0; c < kBoardSize; ++c)
          for (int r = 0; r < kBoardSize; ++r) {
            int code = grid.at({c, r});
            ASSERT_TRUE(isOrdinary(code) || code == kSpecial) << grid.digits();
          }
        ASSERT_FALSE(hasLine(grid)) << grid.digits();
        ASSERT_TRUE(hasMove(grid)) << grid.digits();
        // The score may stay the same but must never fall.
        ASSERT_GE(game.score(), score);
        score = game.score();
      }
    }
  }
  EXPECT_GT(deals, 0);
  EXPECT_GT(specialsUsed, 0);
  // 20 games of 300 steps, about nine tenths of them zoo's moves, should keep far more than 1000
  // swaps.
  EXPECT_GT(kept, 1000);
  EXPECT_GT(rejected, 0);
  std::cout << kept << " swaps kept, " << rejected << " rejected, " << specialsUsed
            << " special tiles used, " << deals << " deals\n";
}

}  // namespace
}  // namespace tilegame
