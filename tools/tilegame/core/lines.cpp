/*
 * Finds lines, runs of three or more equal ordinary tiles in a row or column. findRuns scans the
 * whole board. swapCompletesLine tries a swap on a copy and looks only at lines through the two
 * moved cells. hasMove applies that test to every right and down neighbour pair, and counts any
 * special tile as a move.
 */
#include "tools/tilegame/core/lines.h"

#include <utility>

namespace tilegame {
namespace {

// Length of the line of equal ordinary tiles through `x` along one direction.
int lineThrough(const Grid& grid, Cell x, bool vertical) {
  int code = grid.at(x);
  // Empty and special cells never belong to a line.
  if (!isOrdinary(code)) return 0;
  int dc = vertical ? 0 : 1, dr = vertical ? 1 : 0;
  int length = 1;
  // The count goes outward both ways from x; for 4 4 4 with x in the middle it is 1 + 1 + 1 = 3.
  for (Cell y{x.c + dc, x.r + dr}; onBoard(y) && grid.at(y) == code; y = {y.c + dc, y.r + dr})
    ++length;
  for (Cell y{x.c - dc, x.r - dr}; onBoard(y) && grid.at(y) == code; y = {y.c - dc, y.r - dr})
    ++length;
  return length;
}

bool completesLineAt(const Grid& grid, Cell x) {
  return lineThrough(grid, x, false) >= 3 || lineThrough(grid, x, true) >= 3;
}

void collectRuns(const Grid& grid, bool vertical, std::vector<Run>& runs) {
  for (int outer = 0; outer < kBoardSize; ++outer) {
    int i = 0;
    while (i < kBoardSize) {
      Cell first = vertical ? Cell{outer, i} : Cell{i, outer};
      int code = grid.at(first);
      int j = i + 1;
      while (j < kBoardSize && grid.at(vertical ? Cell{outer, j} : Cell{j, outer}) == code) ++j;
      // Runs of empty or special cells are skipped. Because i jumps to j, a run of 5 is one Run of
      // length 5, not three overlapping ones.
      if (isOrdinary(code) && j - i >= 3) runs.push_back({first, vertical, j - i});
      i = j;
    }
  }
}

}  // namespace

std::vector<Run> findRuns(const Grid& grid) {
  std::vector<Run> runs;
  collectRuns(grid, false, runs);
  collectRuns(grid, true, runs);
  return runs;
}

bool hasLine(const Grid& grid) {
  return !findRuns(grid).empty();
}

bool swapCompletesLine(const Grid& grid, Cell a, Cell b) {
  if (!onBoard(a) || !onBoard(b) || !areNeighbours(a, b)) return false;
  // Special and empty cells are never swapped.
  if (!isOrdinary(grid.at(a)) || !isOrdinary(grid.at(b))) return false;
  Grid swapped = grid;
  swapped.set(a, grid.at(b));
  swapped.set(b, grid.at(a));
  // Only lines through a or b count; lines standing elsewhere on the board are ignored.
  return completesLineAt(swapped, a) || completesLineAt(swapped, b);
}

bool hasMove(const Grid& grid) {
  for (int c = 0; c < kBoardSize; ++c)
    for (int r = 0; r < kBoardSize; ++r) {
      Cell x{c, r};
      if (grid.at(x) == kSpecial) return true;
      // Right and down neighbours cover each adjacent pair once. At the edge the neighbour is off
      // the board, so swapCompletesLine returns false.
      if (swapCompletesLine(grid, x, {c + 1, r}) || swapCompletesLine(grid, x, {c, r + 1}))
        return true;
    }
  return false;
}

}  // namespace tilegame
