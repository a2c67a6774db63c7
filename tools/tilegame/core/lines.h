// Lines of three or more equal ordinary tiles, and whether the player has a move at all.
#pragma once

#include <vector>

#include "tools/tilegame/core/grid.h"

namespace tilegame {

// A maximal horizontal or vertical run of one ordinary kind, three cells or longer.
struct Run {
  Cell start;  // leftmost or topmost cell
  bool vertical = false;
  int length = 0;

  Cell cell(int i) const {
    return vertical ? Cell{start.c, start.r + i} : Cell{start.c + i, start.r};
  }
  friend bool operator==(const Run&, const Run&) = default;
};

// Every run on the board: the horizontal ones row by row, then the vertical ones column by
// column. Special tiles and empty cells never belong to a run.
std::vector<Run> findRuns(const Grid& grid);

bool hasLine(const Grid& grid);

// True when swapping the neighbours a and b would complete a line through either of them.
// Swaps involving a special tile or an empty cell complete nothing.
bool swapCompletesLine(const Grid& grid, Cell a, Cell b);

// A move exists when a special tile is on the board or some swap of neighbours completes a line.
bool hasMove(const Grid& grid);

}  // namespace tilegame
