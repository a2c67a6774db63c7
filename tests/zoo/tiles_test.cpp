/*
 * Tests how one cell's code is read from a few probe pixels and how the whole 8 by 8 board is
 * filled. The FakeScreen used counts reads and records where they fall and which batch areas were
 * announced. classifyCell tries the detectors of kTileDetectors in order, one probe read each, and
 * stops at the first that matches. The read count therefore shows which detector answered: code n
 * takes n reads, and no match takes 9 reads and yields 0. readBoard probes every cell at a
 * 34-pixel pitch inside one batch and stores the codes in the global board, column first.
 */
#include <gtest/gtest.h>

#include "fake_screen.h"
#include "zoo/core/tiles.h"

namespace zoo {
namespace {

using testing::FakeScreen;

constexpr int kX = 100, kY = 50;  // a cell point

struct CellCase {
  const char* name;
  std::vector<std::tuple<int, int, Rgb>> probes;  // offsets from the cell point
  std::int32_t code;
  // Expected pixel reads, one per detector tried up to and including the one that matched.
  long reads;
};

class ClassifyCellTable : public ::testing::TestWithParam<CellCase> {};

TEST_P(ClassifyCellTable, FirstMatchingDetectorWins) {
  const CellCase& c = GetParam();
  FakeScreen screen;
  for (auto& [dx, dy, rgb] : c.probes) screen.set(kX + dx, kY + dy, rgb);
  EXPECT_EQ(classifyCell(screen, kX, kY), c.code) << c.name;
  EXPECT_EQ(screen.reads, c.reads) << c.name;
}

// Code 1's first colour is (221, 169, 200). A pixel 19 off in every channel, (240, 188, 219),
// still matches, while 20 off in red, (201, 169, 200), fails every detector. Overlaps are settled
// by order, as the 9-and-4 case shows, and 7 reuses the probe point of 3 with other colours.
INSTANTIATE_TEST_SUITE_P(
    Detectors, ClassifyCellTable,
    ::testing::Values(
        CellCase{"nothing matches", {}, 0, 9},
        CellCase{"first colour of 1, 19 off in each channel",
                 {{10, 2, {240, 188, 219}}, {10, 10, {255, 255, 255}}},
                 1,
                 1},
        CellCase{"second colour of 1", {{10, 2, {233, 165, 209}}}, 1, 1},
        CellCase{"2: pure white", {{10, 10, {255, 255, 255}}}, 2, 2},
        CellCase{"3", {{10, 3, {245, 183, 87}}}, 3, 3},
        CellCase{"4", {{10, 5, {101, 203, 0}}}, 4, 4},
        CellCase{"5", {{10, 4, {192, 225, 240}}}, 5, 5},
        CellCase{"6, first colour", {{4, 13, {233, 189, 0}}}, 6, 6},
        CellCase{"6, second colour", {{4, 13, {233, 190, 0}}}, 6, 6},
        CellCase{"7 shares the probe of 3 but fails 3 on green", {{10, 3, {255, 103, 26}}}, 7, 7},
        CellCase{"8, the special tile", {{4, 3, {250, 205, 200}}}, 8, 8},
        CellCase{"9", {{3, 16, {249, 205, 138}}}, 9, 9},
        CellCase{"9 and 4 both present: 4 is tried first",
                 {{3, 16, {249, 205, 138}}, {10, 5, {101, 203, 0}}},
                 4,
                 4},
        CellCase{"20 off in red from either colour of 1", {{10, 2, {201, 169, 200}}}, 0, 9}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// An off-screen read gives a colour the first detector rejects and the second accepts, so the cell
// reads as code 2 after two reads.
TEST(ClassifyCell, UnreadableProbesReadAsCodeTwo) {
  FakeScreen screen(10, 10);  // the cell lies off this screen: every read fails
  EXPECT_EQ(classifyCell(screen, kX, kY), 2);
  EXPECT_EQ(screen.reads, 2);
}

TEST(ClassifyCell, ProbesReadTheDocumentedPoints) {
  FakeScreen screen;
  classifyCell(screen, kX, kY);
  std::vector<std::pair<int, int>> expected;
  // Probes are read in detector order at the cell point plus each detector's offset, and all of
  // them are read when none matches.
  for (const TileDetector& d : kTileDetectors) expected.emplace_back(kX + d.dx, kY + d.dy);
  EXPECT_EQ(screen.readPoints, expected);
}

TEST(ReadBoard, CellsLandAtColumnMajorIndices) {
  FakeScreen screen;
  const int x = 37, y = 91;
  // Codes that differ by position so a transposed or shifted board shows.
  auto codeAt = [](int c, int r) { return 1 + (c * 3 + r * 5) % 9; };
  // Tiles are painted at the same 34-pixel pitch that readBoard steps by.
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) screen.paintTile(x + 34 * c, y + 34 * r, codeAt(c, r));
  readBoard(screen, x, y);
  // Reading through the first element checks the memory layout: cell (c, r) sits at c * 8 + r, so
  // each column is contiguous.
  const std::int32_t* flat = &board[0][0];
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) EXPECT_EQ(flat[c * 8 + r], codeAt(c, r)) << c << "," << r;

  // A painted code n costs n reads, so the total read count is the sum of the codes.
  long expectedReads = 0;
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) expectedReads += codeAt(c, r);
  EXPECT_EQ(screen.reads, expectedReads);
}

TEST(ReadBoard, ReadCountsAndTheAreaAnnouncedToTheScreen) {
  FakeScreen screen;
  const int x = 5, y = 7;
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) screen.paintTile(x + 34 * c, y + 34 * r, 1);
  readBoard(screen, x, y);
  EXPECT_EQ(screen.reads, 64);

  // Every probe lies inside the one announced area, and the batch is closed afterwards.
  ASSERT_EQ(screen.batches.size(), 1u);
  EXPECT_EQ(screen.batchesEnded, 1);
  // A blank screen makes every cell try all nine detectors, which gives the most probe points for
  // the bounds check below and leaves every cell 0.
  FakeScreen blank;
  readBoard(blank, x, y);
  EXPECT_EQ(blank.reads, 64 * 9);
  // The single announced batch must cover all 576 probe points.
  const ScreenRect area = blank.batches.at(0);
  for (auto [px, py] : blank.readPoints) {
    EXPECT_GE(px, area.x);
    EXPECT_GE(py, area.y);
    EXPECT_LT(px, area.x + area.width);
    EXPECT_LT(py, area.y + area.height);
  }
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) EXPECT_EQ(board[c][r], 0);
}

}  // namespace
}  // namespace zoo
