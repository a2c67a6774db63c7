// Boards of tile codes painted on the fake screen for the bot's core tests, and the text the bot
// prints of a board.
#pragma once

#include <string>

#include "fake_screen.h"
#include "zoo/core/board_search.h"
#include "zoo/core/tiles.h"

namespace zoo::testing {

constexpr Origin kBoardOrigin{40, 60};

// Paints `codes` (board[c][r] layout) as tiles 34 pixels apart from `origin`; code 0 paints
// nothing.
inline void paintBoard(FakeScreen& screen, const Board& codes, Origin origin = kBoardOrigin) {
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r)
      if (codes[c][r] != 0) screen.paintTile(origin.x + 34 * c, origin.y + 34 * r, codes[c][r]);
}

// Codes on which no pattern fits; `step` varies the bottom-right cell, so that consecutive steps
// are different boards.
inline Board noMoveCodes(int step = 0) {
  Board b{};
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) b[c][r] = 1 + (c + 3 * r) % 7;
  b[7][7] = 1 + (b[7][7] - 1 + step) % 7;
  return b;
}

// The board as the bot prints it: eight rows of codes.
inline std::string boardText(const Board& b) {
  std::string text;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) text += std::to_string(b[c][r]) + "  ";
    text += "\n";
  }
  return text;
}

}  // namespace zoo::testing
