// Resolving the board after a move: lines clear, tiles fall, new tiles come in from the top,
// again and again until no line stands.
#pragma once

#include <span>

#include "tools/tilegame/core/grid.h"
#include "tools/tilegame/core/rng.h"

namespace tilegame {

inline constexpr int kPointsPerTile = 10;

struct SettleResult {
  int cleared = 0;   // tiles removed, every wave counted
  long points = 0;   // kPointsPerTile per tile, times the wave's number (1, 2, ...)
  int specials = 0;  // special tiles made by lines of five or more
};

// Tiles fall into the empty cells below them; each column's empty cells left at the top are then
// filled from `rng`, column by column from the left, top row first.
void dropAndRefill(Grid& grid, Rng& rng);

// Clears every run, drops and refills, and repeats until no run stands. A run of five or more
// leaves a special tile in one of its cells: a cell of `moved` (the cells the player just moved)
// when one lies in the run, else the run's middle cell. `firstWave` numbers the first wave
// (a special tile's own clearing counts as wave 1, so what follows it starts at 2).
SettleResult settle(Grid& grid, Rng& rng, std::span<const Cell> moved = {}, int firstWave = 1);

}  // namespace tilegame
