/*
 * Tests findBoard and samplePixels on a FakeScreen painted with 2x2 signature checkerboards. The
 * table cases fix which signature wins and where the scan stops. The other tests fix the
 * per-channel tolerance, the order and area of reads, the block samplePixels leaves in pixelBlock,
 * failing reads, and partial checkerboards. A found board is printed on `out` and produces one
 * move event to its origin, one pixel right of and below the signature's top-left. A miss leaves
 * both empty.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fake_screen.h"
#include "zoo/core/board_search.h"

namespace zoo {
namespace {

using testing::FakeScreen;

// `origin` is the expected result, or nothing when findBoard must find no board.
struct SearchCase {
  const char* name;
  std::vector<std::pair<int, int>> signatures;  // top-left pixels
  std::optional<std::pair<int, int>> origin;
};

class BoardSearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(BoardSearchTable, FirstSignatureColumnByColumn) {
  const SearchCase& c = GetParam();
  FakeScreen screen;
  for (auto [x, y] : c.signatures) screen.paintSignature(x, y, kSignatureA, kSignatureB);
  std::ostringstream out;
  auto origin = findBoard(screen, out);
  if (!c.origin) {
    EXPECT_FALSE(origin) << c.name;
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(screen.events.empty());
    // With no match every position is tried: 500 X values times 400 Y values, four reads each,
    // make 800000.
    EXPECT_EQ(screen.reads, 800000);
    return;
  }
  ASSERT_TRUE(origin) << c.name;
  EXPECT_EQ(std::pair(origin->x, origin->y), *c.origin) << c.name;
  EXPECT_EQ(out.str(), "find zoo keeper\n");
  EXPECT_EQ(screen.events, std::vector<std::string>{"move " + std::to_string(c.origin->first) +
                                                    "," + std::to_string(c.origin->second)});
}

// Positions are scanned column by column, so (10,300) beats (11,5). The origin is the signature's
// top-left plus one on each axis, and (499,399) is the last top-left tried.
INSTANTIATE_TEST_SUITE_P(
    Positions, BoardSearchTable,
    ::testing::Values(SearchCase{"top-left corner", {{0, 0}}, {{1, 1}}},
                      SearchCase{
                          "smaller X wins over smaller Y", {{11, 5}, {10, 300}}, {{11, 301}}},
                      SearchCase{"same X: smaller Y", {{40, 200}, {40, 20}}, {{41, 21}}},
                      SearchCase{"last position scanned", {{499, 399}}, {{500, 400}}},
                      SearchCase{"X 500 is outside the scan", {{500, 10}}, std::nullopt},
                      SearchCase{"Y 400 is outside the scan", {{10, 400}}, std::nullopt},
                      SearchCase{"no signature", {}, std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BoardSearch, ToleranceOfNineteenOnEachSignaturePixel) {
  const std::pair<int, int> pixels[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (auto [dx, dy] : pixels) {
    const Rgb reference = dx == dy ? kSignatureA : kSignatureB;
    for (int channel = 0; channel < 3; ++channel) {
      for (int distance : {19, 20}) {
        Rgb shifted = reference;
        int& value = channel == 0 ? shifted.red : channel == 1 ? shifted.green : shifted.blue;
        // Moves one channel of one pixel by `distance`, downward when upward would pass 255. For
        // example, 250 with distance 19 becomes 231.
        value += value + distance <= 255 ? distance : -distance;  // stay inside 0..255
        FakeScreen screen;
        screen.paintSignature(100, 100, kSignatureA, kSignatureB);
        screen.set(100 + dx, 100 + dy, shifted);
        std::ostringstream out;
        EXPECT_EQ(findBoard(screen, out).has_value(), distance == 19)
            << "pixel " << dx << "," << dy << " channel " << channel << " distance " << distance;
      }
    }
  }
}

TEST(BoardSearch, AllFourPixelsReadBeforeComparingInTheSampleOrder) {
  FakeScreen screen;
  std::ostringstream out;
  findBoard(screen, out);
  // Inner loop over Y: positions (0,0), (0,1), ... each reading its block in sample order.
  std::vector<std::pair<int, int>> first(screen.readPoints.begin(), screen.readPoints.begin() + 8);
  EXPECT_EQ(first, (std::vector<std::pair<int, int>>{
                       {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
  // Read 1600 starts the second column. The 400 positions of x 0 take four reads each, and (1,0)
  // is the next block's first pixel.
  EXPECT_EQ(screen.readPoints[4 * 400], std::pair(1, 0));
  // The announced area holds every read.
  ASSERT_EQ(screen.batches.size(), 1u);
  EXPECT_EQ(screen.batchesEnded, 1);
  const ScreenRect a = screen.batches[0];
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  // A block with its top-left at (499,399) reaches x 500 and y 400, so the batch spans 501 by 401
  // pixels.
  EXPECT_EQ(a.width, 501);
  EXPECT_EQ(a.height, 401);
}

TEST(BoardSearch, SampleHoldsTheLastBlock) {
  FakeScreen screen;
  screen.set(7, 8, 0x010203);
  screen.set(8, 8, 0x040506);
  screen.set(7, 9, 0x070809);
  screen.set(8, 9, 0x0A0B0C);
  samplePixels(screen, 7, 8);
  // pixelBlock is indexed [dx][dy], so [1][0] is the pixel right of the sampled corner.
  EXPECT_EQ(pixelBlock[0][0], 0x010203u);
  EXPECT_EQ(pixelBlock[1][0], 0x040506u);
  EXPECT_EQ(pixelBlock[0][1], 0x070809u);
  EXPECT_EQ(pixelBlock[1][1], 0x0A0B0Cu);
}

TEST(BoardSearch, UnreadablePixelsNeverFormASignature) {
  FakeScreen screen(0, 0);  // every read fails
  std::ostringstream out;
  EXPECT_FALSE(findBoard(screen, out));
}

TEST(BoardSearch, OnlyTheFullCheckerboardMatches) {
  // A block of colour A alone, or with B in the wrong places, is not the signature.
  FakeScreen screen;
  // The first block is all A and the second has A and B swapped, so neither matches.
  screen.paintSignature(20, 20, kSignatureA, kSignatureA);
  screen.paintSignature(60, 60, kSignatureB, kSignatureA);
  std::ostringstream out;
  EXPECT_FALSE(findBoard(screen, out));
}

}  // namespace
}  // namespace zoo
