/*
 * Resolves the board in waves. Each wave finds every run, empties all their cells, puts special
 * tiles back where runs of five or more ask for them, and scores the rest. dropAndRefill then lets
 * tiles fall and fills the gaps from the generator. The waves repeat until findRuns returns
 * nothing.
 */
#include "tools/tilegame/core/settle.h"

#include <algorithm>
#include <array>

#include "tools/tilegame/core/lines.h"

namespace tilegame {

void dropAndRefill(Grid& grid, Rng& rng) {
  for (int c = 0; c < kBoardSize; ++c) {
    // write is the lowest row not yet filled, so tiles keep their order as they fall. E.g. a
    // column with empty rows 7 and 3 ends with its six tiles in rows 2..7 and rows 0..1 empty.
    int write = kBoardSize - 1;
    for (int r = kBoardSize - 1; r >= 0; --r) {
      int code = grid.at({c, r});
      if (code == kEmpty) continue;
      grid.set({c, write}, code);
      --write;
    }
    for (int r = write; r >= 0; --r) grid.set({c, r}, kEmpty);
  }
  // After compaction every empty cell sits at the top of its column, so stopping at the first tile
  // fills exactly those cells.
  for (int c = 0; c < kBoardSize; ++c)
    for (int r = 0; r < kBoardSize && grid.at({c, r}) == kEmpty; ++r)
      grid.set({c, r}, randomKind(rng));
}

SettleResult settle(Grid& grid, Rng& rng, std::span<const Cell> moved, int firstWave) {
  SettleResult result;
  for (int wave = firstWave;; ++wave) {
    std::vector<Run> runs = findRuns(grid);
    if (runs.empty()) break;

    // Indexed [column][row]; a cell shared by a horizontal and a vertical run is marked once and
    // so counted once.
    std::array<std::array<bool, kBoardSize>, kBoardSize> clear{};
    std::vector<Cell> specials;
    for (const Run& run : runs) {
      for (int i = 0; i < run.length; ++i) clear[run.cell(i).c][run.cell(i).r] = true;
      if (run.length < 5) continue;
      // A run of five picks index 2. If several of its cells were moved, the last one in run order
      // wins.
      Cell place = run.cell(run.length / 2);
      for (int i = 0; i < run.length; ++i)
        if (std::find(moved.begin(), moved.end(), run.cell(i)) != moved.end()) place = run.cell(i);
      // Crossing runs that choose the same cell yield one special tile.
      if (std::find(specials.begin(), specials.end(), place) == specials.end())
        specials.push_back(place);
    }

    int cleared = 0;
    for (int c = 0; c < kBoardSize; ++c)
      for (int r = 0; r < kBoardSize; ++r)
        if (clear[c][r]) {
          grid.set({c, r}, kEmpty);
          ++cleared;
        }
    for (Cell s : specials) grid.set(s, kSpecial);
    // Special cells were counted as cleared before being refilled, so a lone run of five counts 4
    // cleared tiles and 1 special.
    cleared -= int(specials.size());

    result.cleared += cleared;
    // E.g. 4 tiles in wave 2 give 4 * 10 * 2 = 80 points.
    result.points += long(cleared) * kPointsPerTile * wave;
    result.specials += int(specials.size());
    dropAndRefill(grid, rng);
    moved = {};  // later waves come from falling tiles, not from the player's move
  }
  return result;
}

}  // namespace tilegame
