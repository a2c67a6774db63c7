// The 8 x 8 board of the tile game: tile codes by (column, row), column 0 at the left, row 0 at
// the top. The codes are the ones the bot reads: 1 to 7 and 9 are the ordinary kinds, 8 is the
// special tile, 0 an empty cell (only while lines are being cleared).
#pragma once

#include <array>
#include <cstdlib>
#include <string>

namespace tilegame {

inline constexpr int kBoardSize = 8;
inline constexpr int kEmpty = 0;
inline constexpr int kSpecial = 8;
inline constexpr std::array<int, 8> kOrdinaryKinds = {1, 2, 3, 4, 5, 6, 7, 9};

constexpr bool isOrdinary(int code) {
  return code >= 1 && code <= 9 && code != kSpecial;
}

struct Cell {
  int c = 0;
  int r = 0;
  friend bool operator==(Cell, Cell) = default;
};

constexpr bool onBoard(Cell x) {
  return x.c >= 0 && x.c < kBoardSize && x.r >= 0 && x.r < kBoardSize;
}

constexpr bool areNeighbours(Cell a, Cell b) {
  int dc = a.c - b.c, dr = a.r - b.r;
  return (dc < 0 ? -dc : dc) + (dr < 0 ? -dr : dr) == 1;
}

class Grid {
 public:
  int at(Cell x) const { return codes_[x.c][x.r]; }
  void set(Cell x, int code) { codes_[x.c][x.r] = code; }

  // 64 digits, row by row from the top, each row from the left.
  std::string digits() const;

  friend bool operator==(const Grid&, const Grid&) = default;

 private:
  std::array<std::array<int, kBoardSize>, kBoardSize> codes_{};  // [column][row]
};

// The grid whose digits (row by row from the top) are `digits`; '0' to '9' only.
Grid gridFromDigits(const std::string& digits);

}  // namespace tilegame
