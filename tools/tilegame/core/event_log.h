// The game's console log: one line per event, for people and for test drivers.
//
//   seed N                              the seed in use (first line)
//   layout | deal                       the board came from the --board file / was dealt
//   board DDDDDDDD...                   the 64 codes shown, row by row from the top; printed
//                                       after each new board has been drawn
//   select C,R | deselect C,R           a click selected / unselected a cell
//   swap C,R C,R kept cleared N score S a swap of the selection and the clicked cell was kept
//   swap C,R C,R rejected               ... completed no line and was undone
//   special C,R kind K cleared N score S  the special tile cleared every tile of kind K
//   deal                                after a move that left no move: a new board follows
//
// Cells are column,row from the top-left, 0 to 7; N counts every tile removed, cascades included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tilegame/core/game.h"
#include "tools/tilegame/core/grid.h"

namespace tilegame {

// The lines before the first board: the seed, then "layout" or the first "deal" where they apply.
std::vector<std::string> startLines(std::uint64_t seed, bool fromLayout, bool dealtAtStart);

std::string boardLine(const Grid& grid);

// The lines of one click, in order.
std::vector<std::string> clickLines(const ClickOutcome& outcome);

}  // namespace tilegame
