/*
 * Game holds the random source, board, selection and score. click chooses between a special use, a
 * deselect, a swap and a new selection. A swap is tested with swapCompletesLine before it is
 * applied; a kept one is settled, which clears lines and refills. After every board-changing click
 * and at start, dealIfStuck replaces a board that has no move.
 */
#include "tools/tilegame/core/game.h"

#include <array>

#include "tools/tilegame/core/lines.h"
#include "tools/tilegame/core/settle.h"

namespace tilegame {
namespace {

// A kind for (c, r) that makes no line with the two cells to its left or the two above it.
int kindWithoutLine(const Grid& grid, Cell x, Rng& rng) {
  // Only the cells to the left and above are checked, because deal fills row by row from the left.
  // The cells to the right and below are still 0, which is never an ordinary kind.
  for (;;) {
    int kind = randomKind(rng);
    bool row = x.c >= 2 && grid.at({x.c - 1, x.r}) == kind && grid.at({x.c - 2, x.r}) == kind;
    bool column = x.r >= 2 && grid.at({x.c, x.r - 1}) == kind && grid.at({x.c, x.r - 2}) == kind;
    if (!row && !column) return kind;
  }
}

// first and second are both set to the cell, with cleared 0 and dealt false.
ClickOutcome plainClick(ClickKind kind, Cell cell, long score) {
  ClickOutcome outcome;
  outcome.kind = kind;
  outcome.first = cell;
  outcome.second = cell;
  outcome.score = score;
  return outcome;
}

}  // namespace

Grid deal(Rng& rng) {
  // kindWithoutLine leaves no standing line; the whole board is redrawn until it also has a move.
  for (;;) {
    Grid grid;
    for (int r = 0; r < kBoardSize; ++r)
      for (int c = 0; c < kBoardSize; ++c) grid.set({c, r}, kindWithoutLine(grid, {c, r}, rng));
    if (hasMove(grid)) return grid;
  }
}

int mostCommonKind(const Grid& grid) {
  // Indexed directly by code 0 to 9. Codes 0 and 8 are counted but never chosen.
  std::array<int, 10> count{};
  for (int c = 0; c < kBoardSize; ++c)
    for (int r = 0; r < kBoardSize; ++r) ++count[std::size_t(grid.at({c, r}))];
  int best = kOrdinaryKinds[0];
  for (int kind : kOrdinaryKinds)
    if (count[std::size_t(kind)] > count[std::size_t(best)]) best = kind;
  return best;
}

// rng_ is declared before grid_, so it is already seeded when deal uses it.
Game::Game(std::uint64_t seed) : rng_(seed), grid_(deal(rng_)), dealtAtStart_(true) {}

Game::Game(std::uint64_t seed, const Grid& layout) : rng_(seed), grid_(layout) {
  // Lines standing in the layout are settled without touching score_.
  settle(grid_, rng_);
  dealtAtStart_ = dealIfStuck();
}

bool Game::dealIfStuck() {
  if (hasMove(grid_)) return false;
  grid_ = deal(rng_);
  return true;
}

ClickOutcome Game::click(Cell cell) {
  // A special tile is used at once and drops any pending selection.
  if (grid_.at(cell) == kSpecial) {
    selected_.reset();
    return useSpecial(cell);
  }
  if (selected_ && *selected_ == cell) {
    selected_.reset();
    return plainClick(ClickKind::Deselected, cell, score_);
  }
  // A click on a cell that is not a neighbour of the selection falls through and becomes the new
  // selection.
  if (selected_ && areNeighbours(*selected_, cell)) {
    Cell first = *selected_;
    selected_.reset();
    return swap(first, cell);
  }
  selected_ = cell;
  return plainClick(ClickKind::Selected, cell, score_);
}

ClickOutcome Game::swap(Cell first, Cell second) {
  ClickOutcome outcome = plainClick(ClickKind::SwapRejected, first, score_);
  outcome.second = second;
  // A rejected swap leaves the grid untouched and keeps the SwapRejected kind.
  if (swapCompletesLine(grid_, first, second)) {
    int a = grid_.at(first);
    grid_.set(first, grid_.at(second));
    grid_.set(second, a);
    const std::array<Cell, 2> moved = {first, second};
    SettleResult settled = settle(grid_, rng_, moved);
    score_ += settled.points;
    outcome.kind = ClickKind::SwapKept;
    outcome.cleared = settled.cleared;
    outcome.dealt = dealIfStuck();
  }
  outcome.score = score_;
  return outcome;
}

ClickOutcome Game::useSpecial(Cell special) {
  ClickOutcome outcome = plainClick(ClickKind::SpecialUsed, special, score_);
  int kind = mostCommonKind(grid_);
  int cleared = 0;
  for (int c = 0; c < kBoardSize; ++c)
    for (int r = 0; r < kBoardSize; ++r)
      if (grid_.at({c, r}) == kind) {
        grid_.set({c, r}, kEmpty);
        ++cleared;
      }
  // The special tile's cell is emptied separately and is not counted in cleared.
  grid_.set(special, kEmpty);
  // Here points come only from the tiles of the cleared kind; settle adds points for any cascade.
  score_ += long(cleared) * kPointsPerTile;
  dropAndRefill(grid_, rng_);
  SettleResult settled = settle(grid_, rng_, {}, 2);
  score_ += settled.points;
  outcome.clearedKind = kind;
  outcome.cleared = cleared + settled.cleared;
  outcome.score = score_;
  outcome.dealt = dealIfStuck();
  return outcome;
}

}  // namespace tilegame
