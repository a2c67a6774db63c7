// Boards for the game's tests, written as 8 rows of 8 digits from the top.
#pragma once

#include <array>
#include <string>

#include "tools/tilegame/core/grid.h"
#include "zoo/core/move_finder.h"
#include "zoo/core/tiles.h"

namespace tilegame::testing {

inline Grid rows(const std::array<const char*, 8>& text) {
  std::string digits;
  for (const char* row : text) digits += row;
  return gridFromDigits(digits);
}

// No line stands, and no swap completes one.
inline const std::array<const char*, 8> kDeadRows = {
    "12121212", "34343434", "12121212", "34343434", "56565656", "79797979", "56565656", "79797979"};

// zoo's first move here is pattern 1 at (0, 2): (2, 2) swaps right, which completes row 2 and,
// through (2, 2), a vertical line of five in column 2.
inline const std::array<const char*, 8> kFiveMakerRows = {
    "34156793", "56179345", "11213456", "45167934", "67193456", "79345679", "93456793", "34567934"};

// Copies `grid` into zoo's board and asks zoo's move finder.
struct ZooMove {
  std::int32_t movX = -1, movY = -1, turn = 0, type = 0;
};
inline ZooMove zooFindMove(const Grid& grid) {
  for (int c = 0; c < kBoardSize; ++c)
    for (int r = 0; r < kBoardSize; ++r) zoo::board[c][r] = grid.at({c, r});
  ZooMove m;
  zoo::findMove(m.movX, m.movY, m.turn, m.type);
  return m;
}

}  // namespace tilegame::testing
