// The bot's cycle: read the board (once the game has redrawn after the last move), print it,
// pause, find a move, print it and click it, looking at the pointer before each click.
#pragma once

#include <cstdint>
#include <ostream>

#include "zoo/core/board_search.h"
#include "zoo/core/fail_safe.h"
#include "zoo/core/pause.h"
#include "zoo/core/screen.h"

namespace zoo {

inline constexpr int kCyclePauseMs = 200;
inline constexpr int kRescanPauseMs = 1000;

// The move result; it keeps its values from one cycle to the next.
struct MoveResult {
  std::int32_t movX = -1;
  std::int32_t movY = -1;
  std::int32_t turn = 0;
  std::int32_t type = 0;
};

// What one cycle leaves to the next besides the move result.
struct CycleState {
  bool clicked = false;  // the last cycle clicked: its board is read once the game has settled
  OwnCursor cursor;
};

enum class CycleEnd {
  Played,    // the cycle ran to its end
  Stopped,   // a pause was cut short by a request to stop
  FailSafe,  // the pointer was in a corner of the screen before a click
};

// Eight lines, rows from the top, each code followed by two spaces.
void printBoard(std::ostream& out);

// Clicks cell (c, r) of the board at `origin`: cursor to the cell centre, press, release.
void clickCell(Screen& screen, Origin origin, int c, int r);

// The line the fail-safe prints, for the pointer found at `at`.
void printFailSafe(std::ostream& out, Point at);

// One cycle. Nothing is clicked once a stop has been asked for or the fail-safe has tripped.
CycleEnd playCycle(Screen& screen, Pause& pause, std::ostream& out, Origin origin, MoveResult& move,
                   CycleState& state);

// Searches for the board (again every second until it appears), then plays until stopped or
// until the fail-safe trips; says which.
CycleEnd runBot(Screen& screen, Pause& pause, std::ostream& out);

}  // namespace zoo
