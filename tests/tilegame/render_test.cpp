// What the game draws, read back by zoo's own board search and tile classification.
#include <gtest/gtest.h>

#include <sstream>

#include "image_screen.h"
#include "tools/tilegame/core/game.h"
#include "tools/tilegame/render/board_renderer.h"
#include "tools/tilegame/render/sprites.h"
#include "zoo/core/board_search.h"
#include "zoo/core/color.h"
#include "zoo/core/tiles.h"

namespace tilegame {
namespace {

using testing::ImageScreen;

// Every code in every cell position, with and without a selection frame around the cell.
TEST(Render, ZooClassifiesEveryTileAsItsOwnCode) {
  const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Image picture(kWindowWidth, kWindowHeight);
  for (int shift = 0; shift < 9; ++shift) {
    Grid grid;
    for (int c = 0; c < kBoardSize; ++c)
      for (int r = 0; r < kBoardSize; ++r) grid.set({c, r}, codes[(c + r * 8 + shift) % 9]);
    for (std::optional<Cell> selected : {std::optional<Cell>{}, std::optional<Cell>{Cell{0, 0}},
                                         std::optional<Cell>{Cell{5, 3}}}) {
      renderBoard(picture, grid, selected, 123456);
      ImageScreen screen(picture, 40, 30);
      zoo::readBoard(screen, 40 + kMargin, 30 + kMargin);
      for (int c = 0; c < kBoardSize; ++c)
        for (int r = 0; r < kBoardSize; ++r)
          ASSERT_EQ(zoo::board[c][r], grid.at({c, r}))
              << "cell " << c << "," << r << " shift " << shift;
    }
  }
}

// zoo's detectors look at single pixels; a picture that held the colour only there would pass
// the test above but not a person's eye. Each sprite is mostly its own colour family, so check
// that the reference colour covers a fair area of its tile.
TEST(Render, EachSpriteShowsItsColourOverAnArea) {
  const Rgb colours[] = {kPigPink,     kPandaWhite, kLionMane,    kFrogGreen, kElephantBlue,
                         kChickYellow, kFoxOrange,  kSpecialGlow, kMonkeyTan};
  for (int code = 1; code <= 9; ++code) {
    Image cell(kCellPitch, kCellPitch, kBoardBackground);
    drawTile(cell, 0, 0, code);
    int matching = 0;
    for (int y = 0; y < kCellPitch; ++y)
      for (int x = 0; x < kCellPitch; ++x) {
        Rgb p = cell.rgb(x, y);
        matching += zoo::colorMatch(
            zoo::makeColor(p.red, p.green, p.blue),
            {colours[code - 1].red, colours[code - 1].green, colours[code - 1].blue});
      }
    EXPECT_GT(matching, 120) << "tile " << code;
  }
}

TEST(Render, ZooFindsTheBoardOriginAndNothingElseLooksLikeTheSignature) {
  Rng rng(31);
  Image picture(kWindowWidth, kWindowHeight);
  for (int round = 0; round < 20; ++round) {
    Grid grid = deal(rng);
    grid.set({rng.below(8), rng.below(8)}, kSpecial);
    renderBoard(picture, grid, Cell{rng.below(8), rng.below(8)}, rng.below(100000));
    // Exactly one 2 x 2 block of the whole picture matches the signature: its own.
    int blocks = 0;
    auto match = [&](int x, int y, zoo::Rgb want) {
      Rgb p = picture.rgb(x, y);
      return zoo::colorMatch(zoo::makeColor(p.red, p.green, p.blue), want);
    };
    for (int x = 0; x + 1 < picture.width(); ++x)
      for (int y = 0; y + 1 < picture.height(); ++y)
        if (match(x, y, zoo::kSignatureA) && match(x + 1, y, zoo::kSignatureB) &&
            match(x + 1, y + 1, zoo::kSignatureA) && match(x, y + 1, zoo::kSignatureB)) {
          ++blocks;
          EXPECT_EQ(x, kMargin - 1);
          EXPECT_EQ(y, kMargin - 1);
        }
    EXPECT_EQ(blocks, 1);

    const int left = rng.below(300), top = rng.below(200);
    ImageScreen screen(picture, left, top);
    std::ostringstream out;
    auto origin = zoo::findBoard(screen, out);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->x, left + kMargin);
    EXPECT_EQ(origin->y, top + kMargin);
  }
}

// The latest place zoo's search can find: the signature's top-left pixel at (499, 399).
TEST(Render, BoardAtTheFarCornerOfTheSearchIsFound) {
  Image picture(kWindowWidth, kWindowHeight);
  Rng rng(5);
  renderBoard(picture, deal(rng), std::nullopt, 0);
  ImageScreen screen(picture, 500 - kMargin, 400 - kMargin, 1024, 768);
  std::ostringstream out;
  auto origin = zoo::findBoard(screen, out);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->x, 500);
  EXPECT_EQ(origin->y, 400);
}

TEST(Render, CellAtMapsEveryPixelOfTheBoardToItsCell) {
  EXPECT_FALSE(cellAt(kMargin - 1, kMargin));
  EXPECT_FALSE(cellAt(kMargin, kMargin + kBoardPixels));
  EXPECT_EQ(cellAt(kMargin, kMargin), (Cell{0, 0}));
  EXPECT_EQ(cellAt(kMargin + 33, kMargin + 34), (Cell{0, 1}));
  // Where zoo clicks: 15 pixels into the cell.
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(cellAt(kMargin + 34 * c + 15, kMargin + 34 * r + 15), (Cell{c, r}));
  EXPECT_EQ(cellAt(kMargin + kBoardPixels - 1, kMargin + kBoardPixels - 1), (Cell{7, 7}));
}

}  // namespace
}  // namespace tilegame
