// Reading the 8 x 8 board from screen pixels: nine tile detectors, each one probe pixel.
#pragma once

#include <array>
#include <cstdint>

#include "zoo/core/color.h"
#include "zoo/core/screen.h"

namespace zoo {

inline constexpr int kBoardSize = 8;
inline constexpr int kCellPitch = 34;

// Tile codes: 0 unrecognised, 1 to 9 the first detector that matched, 8 the special tile.
inline constexpr std::int32_t kUnrecognised = 0;
inline constexpr std::int32_t kSpecialTile = 8;

// board[column][row]; stored column by column, so cell (c, r) is flat element c * 8 + r.
using Board = std::array<std::array<std::int32_t, kBoardSize>, kBoardSize>;
extern Board board;

struct TileDetector {
  int dx;  // probe offset from the cell point
  int dy;
  Rgb first;
  Rgb second;  // same as first where a detector has one colour
};

// Detector k (1 to 9) is kTileDetectors[k - 1]; the order is the tie-break.
extern const std::array<TileDetector, 9> kTileDetectors;

// True when the probe pixel of detector `code` (1 to 9) at cell point (x, y) matches.
bool detectTile(Screen& screen, int code, int x, int y);

// The code of the cell whose cell point is (x, y): reads one pixel per detector tried.
std::int32_t classifyCell(Screen& screen, int x, int y);

// Classifies all 64 cells of the board whose origin is (x, y) into `board`.
void readBoard(Screen& screen, int x, int y);

}  // namespace zoo
