/*
 * Paints the window picture from the grid, the selection and the score, and maps picture points
 * back to cells. renderBoard draws back to front: background, then each tile at kCellPitch steps
 * from (kMargin, kMargin), then the selection frame, the score, and the signature pixels last.
 * cellAt uses the same margin and pitch, so a click lands on the cell drawn under it.
 */
#include "tools/tilegame/render/board_renderer.h"

#include <string>

#include "tools/tilegame/render/sprites.h"

namespace tilegame {
namespace {

constexpr Rgb kScoreText = {236, 236, 244};

// 3 x 5 digits, one row per entry, bit 2 the left column.
constexpr unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// Negative scores show as 0, so to_string yields only digits and ch - '0' stays in 0..9. Each
// glyph is 3 columns wide at scale 2 and advances 4 * 2 = 8 pixels, leaving a gap of one scaled
// column. Digits past the right edge are dropped by Image::set.
void drawScore(Image& image, long score) {
  const int scale = 2, top = kMargin + kBoardPixels + 4;
  std::string text = std::to_string(score < 0 ? 0 : score);
  int x = kMargin + 2;
  for (char ch : text) {
    const unsigned char* rows = kDigits[ch - '0'];
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (rows[row] >> (2 - col) & 1)
          for (int sy = 0; sy < scale; ++sy)
            for (int sx = 0; sx < scale; ++sx)
              image.set(x + col * scale + sx, top + row * scale + sy, kScoreText);
    x += 4 * scale;
  }
}

// Paints offsets 0, 1, 32 and 33 of the cell's 34-pixel square. This covers the gap around the
// picture and also its outermost pixel on each side.
void drawSelection(Image& image, Cell cell) {
  const int x0 = kMargin + kCellPitch * cell.c, y0 = kMargin + kCellPitch * cell.r;
  for (int i = 0; i < kCellPitch; ++i)
    for (int t = 0; t < 2; ++t) {
      image.set(x0 + i, y0 + t, kSelectionFrame);
      image.set(x0 + i, y0 + kCellPitch - 1 - t, kSelectionFrame);
      image.set(x0 + t, y0 + i, kSelectionFrame);
      image.set(x0 + kCellPitch - 1 - t, y0 + i, kSelectionFrame);
    }
}

}  // namespace

// E.g. point (40, 10) gives bx 34 and by 4, so cell {1, 0}. Gap pixels belong to the cell whose
// square they are in.
std::optional<Cell> cellAt(int x, int y) {
  int bx = x - kMargin, by = y - kMargin;
  if (bx < 0 || by < 0 || bx >= kBoardPixels || by >= kBoardPixels) return std::nullopt;
  return Cell{bx / kCellPitch, by / kCellPitch};
}

void renderBoard(Image& image, const Grid& grid, std::optional<Cell> selected, long score) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.set(x, y, kBoardBackground);
  for (int c = 0; c < kBoardSize; ++c)
    for (int r = 0; r < kBoardSize; ++r)
      drawTile(image, kMargin + kCellPitch * c, kMargin + kCellPitch * r, grid.at({c, r}));
  if (selected) drawSelection(image, *selected);
  drawScore(image, score);
  // Last, so that nothing covers it; its bottom-right pixel is the cell point of cell (0, 0).
  image.set(kMargin - 1, kMargin - 1, kSignatureA);
  image.set(kMargin, kMargin, kSignatureA);
  image.set(kMargin, kMargin - 1, kSignatureB);
  image.set(kMargin - 1, kMargin, kSignatureB);
}

}  // namespace tilegame
