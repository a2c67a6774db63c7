// The bot's cycle: read the board, print it, pause, find a move, print it and click it.
#pragma once

#include <cstdint>
#include <ostream>

#include "board_search.h"
#include "pause.h"
#include "screen.h"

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

// Eight lines, rows from the top, each code followed by two spaces.
void printBoard(std::ostream& out);

// Clicks cell (c, r) of the board at `origin`: cursor to the cell centre, press, release.
void clickCell(Screen& screen, Origin origin, int c, int r);

// One cycle. False when the pause was cut short by a request to stop (nothing is clicked then).
bool playCycle(Screen& screen, Pause& pause, std::ostream& out, Origin origin, MoveResult& move);

// Searches for the board (again every second until it appears), then plays until stopped.
void runBot(Screen& screen, Pause& pause, std::ostream& out);

}  // namespace zoo
