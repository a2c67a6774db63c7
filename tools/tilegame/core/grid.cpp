/*
 * Converts a Grid to and from its 64-digit text, rows from the top and each row from the left.
 */
#include "tools/tilegame/core/grid.h"

namespace tilegame {

std::string Grid::digits() const {
  std::string text;
  text.reserve(kBoardSize * kBoardSize);
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c) text += char('0' + at({c, r}));
  return text;
}

Grid gridFromDigits(const std::string& digits) {
  Grid grid;
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c) {
      std::size_t i = std::size_t(r * kBoardSize + c);
      // A short string leaves the remaining cells empty, for example 8 digits fill only row 0.
      // Characters past the 64th are ignored.
      grid.set({c, r}, i < digits.size() ? digits[i] - '0' : kEmpty);
    }
  return grid;
}

}  // namespace tilegame
