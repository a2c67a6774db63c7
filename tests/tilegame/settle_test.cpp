#include <gtest/gtest.h>

#include "grids.h"
#include "tools/tilegame/core/lines.h"
#include "tools/tilegame/core/settle.h"

namespace tilegame {
namespace {

using testing::rows;

bool settled(const Grid& grid) {
  for (int c = 0; c < kBoardSize; ++c)
    for (int r = 0; r < kBoardSize; ++r)
      if (grid.at({c, r}) == kEmpty) return false;
  return !hasLine(grid);
}

TEST(DropAndRefill, TilesFallAndTheTopIsFilledFromTheGenerator) {
  // Column 0 loses rows 5 and 7, column 3 loses row 0; "0" marks the empty cells.
  Grid grid = rows({"12101212", "34343434", "12121212", "34343434", "56565656", "09797979",
                    "56565656", "09797979"});
  Rng rng(11), replay(11);
  dropAndRefill(grid, rng);
  // Column 0 was 1 3 1 3 5 _ 5 _: the six tiles sit at the bottom in their order.
  const int column0[] = {1, 3, 1, 3, 5, 5};
  for (int r = 2; r < 8; ++r) EXPECT_EQ(grid.at({0, r}), column0[r - 2]) << "row " << r;
  // New tiles: column 0 rows 0 and 1, then column 3 row 0, drawn in that order.
  EXPECT_EQ(grid.at({0, 0}), randomKind(replay));
  EXPECT_EQ(grid.at({0, 1}), randomKind(replay));
  EXPECT_EQ(grid.at({3, 0}), randomKind(replay));
  // Untouched columns stay as they were.
  EXPECT_EQ(grid.at({1, 7}), 9);
  EXPECT_EQ(grid.at({2, 7}), 7);
}

struct SpecialCase {
  const char* name;
  std::array<const char*, 8> board;
  std::vector<Cell> moved;
  Cell special;  // where the special tile lands once everything has fallen
};

void PrintTo(const SpecialCase& c, std::ostream* os) {
  *os << c.name;
}

class SpecialPlacement : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialPlacement, LineOfFiveLeavesOneSpecialTile) {
  const SpecialCase& c = GetParam();
  Grid grid = rows(c.board);
  Rng rng(5);
  SettleResult result = settle(grid, rng, c.moved);
  EXPECT_GE(result.specials, 1) << c.name;
  EXPECT_EQ(grid.at(c.special), kSpecial) << c.name << ": " << grid.digits();
  EXPECT_TRUE(settled(grid)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SpecialPlacement,
    ::testing::Values(
        // Row 7, columns 1 to 5: nothing falls below row 7, so the tile stays where it is made.
        SpecialCase{"horizontal five, moved cell inside",
                    {"12121212", "34343434", "12121212", "34343434", "56565656", "79797979",
                     "56565656", "71111179"},
                    {{4, 7}, {4, 6}},
                    {4, 7}},
        SpecialCase{"horizontal five, no moved cell: the middle",
                    {"12121212", "34343434", "12121212", "34343434", "56565656", "79797979",
                     "56565656", "71111179"},
                    {},
                    {3, 7}},
        // Column 0, rows 3 to 7: the special falls to the bottom of the column.
        SpecialCase{"vertical five",
                    {"12121212", "34343434", "12121212", "24343434", "26565656", "29797979",
                     "26565656", "29797979"},
                    {{0, 4}},
                    {0, 7}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Settle, LinesOfThreeOrFourLeaveNoSpecialAndScoreTenATile) {
  Grid grid = rows({"12121212", "34343434", "12121212", "34343434", "56565656", "79797979",
                    "56565656", "79793333"});
  Rng rng(8);
  SettleResult result = settle(grid, rng);
  EXPECT_EQ(result.specials, 0);
  EXPECT_GE(result.cleared, 4);
  EXPECT_GE(result.points, 40);
  // A first wave of exactly four scores 40; any later wave scores double or more per tile.
  if (result.cleared == 4) {
    EXPECT_EQ(result.points, 40);
  }
  EXPECT_TRUE(settled(grid));
}

TEST(Settle, CascadeWavesScoreMore) {
  // Column 0 rows 5-7 (1 1 1) clear; the column falls by three, which brings a 2 down to (0,7),
  // where it completes 2 2 2 with (1,7) and (2,7): a second wave.
  Grid grid = rows({"12121212", "34343434", "22121212", "34343434", "26565656", "19797979",
                    "16565656", "12297979"});
  Rng rng(9);
  SettleResult result = settle(grid, rng);
  EXPECT_GE(result.cleared, 6);
  // Three tiles in wave 1 (30) and three or more in wave 2 (60 or more).
  EXPECT_GE(result.points, 90);
  EXPECT_TRUE(settled(grid));
}

TEST(Settle, ASettledBoardIsLeftAlone) {
  Grid grid = rows(testing::kDeadRows), before = grid;
  Rng rng(1);
  SettleResult result = settle(grid, rng);
  EXPECT_EQ(result.cleared, 0);
  EXPECT_EQ(result.points, 0);
  EXPECT_EQ(grid, before);
}

}  // namespace
}  // namespace tilegame
