#include "zoo/core/tiles.h"

namespace zoo {

Board board{};

const std::array<TileDetector, 9> kTileDetectors = {{
    {10, 2, {221, 169, 200}, {233, 165, 209}},
    {10, 10, {255, 255, 255}, {255, 255, 255}},
    {10, 3, {245, 183, 87}, {245, 183, 87}},
    {10, 5, {101, 203, 0}, {101, 203, 0}},
    {10, 4, {192, 225, 240}, {192, 225, 240}},
    {4, 13, {233, 189, 0}, {233, 190, 0}},
    {10, 3, {255, 103, 26}, {255, 103, 26}},
    {4, 3, {250, 205, 200}, {250, 205, 200}},
    {3, 16, {249, 205, 138}, {249, 205, 138}},
}};

bool detectTile(Screen& screen, int code, int x, int y) {
  const TileDetector& d = kTileDetectors[code - 1];
  Color pixel = screen.getPixel(x + d.dx, y + d.dy);
  return colorMatch(pixel, d.first) || colorMatch(pixel, d.second);
}

std::int32_t classifyCell(Screen& screen, int x, int y) {
  for (int code = 1; code <= int(kTileDetectors.size()); ++code) {
    if (detectTile(screen, code, x, y)) return code;
  }
  return kUnrecognised;
}

void readBoard(Screen& screen, int x, int y) {
  // Probe offsets span dx 3..10 and dy 2..16 of each cell.
  const int last = kCellPitch * (kBoardSize - 1);
  ScreenBatch batch(screen, {x + 3, y + 2, last + 8, last + 15});
  for (int c = 0; c < kBoardSize; ++c) {
    for (int r = 0; r < kBoardSize; ++r) {
      board[c][r] = classifyCell(screen, x + kCellPitch * c, y + kCellPitch * r);
    }
  }
}

}  // namespace zoo
