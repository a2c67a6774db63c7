/*
 * Chooses the next move from the shared board, indexed [column][row], in three passes. Any
 * unrecognised cell makes the result not ready. Otherwise the first special tile, by column then
 * row, is a single click. Otherwise the sixteen patterns are tried in table order, each at every
 * scan position column by column, and the first whose three cells share a code gives the move
 * cell, turn and type. Without a match movX stays -1 and turn stays kTurnClick, which means no
 * move.
 */
#include "zoo/core/move_finder.h"

#include <array>

#include "zoo/core/tiles.h"

namespace zoo {
namespace {

struct Offset {
  int dc;
  int dr;
};

// One swap pattern: three cells (offsets from the scan position) that must hold one code, and
// the move cell and turn that complete a line with them.
struct SwapPattern {
  // The scan bounds keep every offset on the 8 x 8 board: pattern 1 reaches dc 3, so its columns
  // stop at 4.
  int lastColumn;  // scan columns 0..lastColumn
  int lastRow;     // scan rows 0..lastRow
  std::array<Offset, 3> cells;
  Offset move;
  std::int32_t turn;
};

// Pattern p is kPatterns[p - 1]; the order is the tie-break.
constexpr std::array<SwapPattern, 16> kPatterns = {{
    {4, 7, {{{0, 0}, {1, 0}, {3, 0}}}, {2, 0}, kTurnRight},
    {4, 7, {{{0, 0}, {2, 0}, {3, 0}}}, {0, 0}, kTurnRight},
    {5, 6, {{{0, 0}, {1, 0}, {2, 1}}}, {2, 0}, kTurnDown},
    {5, 6, {{{0, 1}, {1, 1}, {2, 0}}}, {2, 0}, kTurnDown},
    {5, 6, {{{0, 0}, {1, 1}, {2, 0}}}, {1, 0}, kTurnDown},
    {5, 6, {{{0, 1}, {1, 0}, {2, 1}}}, {1, 0}, kTurnDown},
    {5, 6, {{{0, 0}, {1, 1}, {2, 1}}}, {0, 0}, kTurnDown},
    {5, 6, {{{0, 1}, {1, 0}, {2, 0}}}, {0, 0}, kTurnDown},
    {7, 4, {{{0, 0}, {0, 1}, {0, 3}}}, {0, 2}, kTurnDown},
    {7, 4, {{{0, 0}, {0, 2}, {0, 3}}}, {0, 0}, kTurnDown},
    {6, 5, {{{0, 0}, {1, 1}, {0, 2}}}, {0, 1}, kTurnRight},
    {6, 5, {{{1, 0}, {0, 1}, {1, 2}}}, {0, 1}, kTurnRight},
    {6, 5, {{{0, 0}, {0, 1}, {1, 2}}}, {0, 2}, kTurnRight},
    {6, 5, {{{1, 0}, {1, 1}, {0, 2}}}, {0, 2}, kTurnRight},
    {6, 5, {{{1, 0}, {0, 1}, {0, 2}}}, {0, 0}, kTurnRight},
    {6, 5, {{{0, 0}, {1, 1}, {1, 2}}}, {0, 0}, kTurnRight},
}};

std::int32_t at(int i, int j, Offset o) {
  return board[i + o.dc][j + o.dr];
}

}  // namespace

void findMove(std::int32_t& movX, std::int32_t& movY, std::int32_t& turn, std::int32_t& type) {
  movX = -1;
  movY = -1;
  turn = kTurnClick;

  for (int c = 0; c < kBoardSize; ++c) {
    for (int r = 0; r < kBoardSize; ++r) {
      if (board[c][r] == kUnrecognised) {
        turn = kTurnNotReady;
        return;
      }
    }
  }

  for (int c = 0; c < kBoardSize; ++c) {
    for (int r = 0; r < kBoardSize; ++r) {
      if (board[c][r] == kSpecialTile) {
        movX = c;
        movY = r;
        return;
      }
    }
  }

  for (std::size_t p = 0; p < kPatterns.size(); ++p) {
    const SwapPattern& pattern = kPatterns[p];
    for (int i = 0; i <= pattern.lastColumn; ++i) {
      for (int j = 0; j <= pattern.lastRow; ++j) {
        std::int32_t code = at(i, j, pattern.cells[0]);
        // For example, pattern 1 at (0, 0) with cells (0,0), (1,0) and (3,0) alike moves (2,0)
        // right, swapping it with (3,0) to line up columns 0 to 2.
        if (at(i, j, pattern.cells[1]) == code && at(i, j, pattern.cells[2]) == code) {
          movX = i + pattern.move.dc;
          movY = j + pattern.move.dr;
          turn = pattern.turn;
          type = std::int32_t(p + 1);
          return;
        }
      }
    }
  }
}

}  // namespace zoo
