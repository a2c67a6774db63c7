// The rules of play: a click selects a cell, a click on a neighbour of the selection swaps the
// two, a click on a special tile uses it. A swap that completes a line is kept and the board
// settles; any other swap is undone. When no move is left the board is dealt anew.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/tilegame/core/grid.h"
#include "tools/tilegame/core/rng.h"

namespace tilegame {

enum class ClickKind {
  Selected,      // `first` is now the selected cell
  Deselected,    // the selected cell `first` was clicked again
  SwapKept,      // `first` (the selection) and `second` (the clicked cell) swapped, lines cleared
  SwapRejected,  // the swap of `first` and `second` completed no line and was undone
  SpecialUsed,   // the special tile at `first` cleared every tile of `kind`
};

struct ClickOutcome {
  ClickKind kind = ClickKind::Selected;
  Cell first;
  Cell second;
  int clearedKind = 0;  // SpecialUsed: the ordinary kind that was cleared
  int cleared = 0;      // tiles removed by this click, cascades included
  long score = 0;       // the score after the click
  bool dealt = false;   // no move was left afterwards, so the board was dealt anew
  bool boardChanged() const {
    return kind == ClickKind::SwapKept || kind == ClickKind::SpecialUsed;
  }
};

// A random board with no line standing and at least one move.
Grid deal(Rng& rng);

// The kind a special tile clears: the most common ordinary kind, the lowest code on a tie.
int mostCommonKind(const Grid& grid);

class Game {
 public:
  // A freshly dealt board.
  explicit Game(std::uint64_t seed);
  // Starts from `layout` (codes 1 to 9): lines standing in it are settled first, without
  // points; a layout that then offers no move is replaced by a deal.
  Game(std::uint64_t seed, const Grid& layout);

  const Grid& grid() const { return grid_; }
  std::optional<Cell> selected() const { return selected_; }
  long score() const { return score_; }
  // True when the board in play came from a deal rather than from the layout given.
  bool dealtAtStart() const { return dealtAtStart_; }

  // A left click on `cell` (on the board).
  ClickOutcome click(Cell cell);

 private:
  ClickOutcome swap(Cell first, Cell second);
  ClickOutcome useSpecial(Cell special);
  bool dealIfStuck();

  Rng rng_;
  Grid grid_;
  std::optional<Cell> selected_;
  long score_ = 0;
  bool dealtAtStart_ = false;
};

}  // namespace tilegame
