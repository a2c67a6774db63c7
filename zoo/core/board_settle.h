// Reading the board the game shows once it has answered the bot's move. After the clicks the
// game needs a moment to take them in and redraw; a board read straight after them is often
// still the old one, and a move decided on it is wasted. So after a move the board is read
// every settle interval until it differs from the board the move was made on and two reads in
// a row are alike, or until the settle bound has passed.
#pragma once

#include "zoo/core/board_search.h"
#include "zoo/core/pause.h"
#include "zoo/core/screen.h"
#include "zoo/core/tiles.h"

namespace zoo {

// Measured against the tile game (bench_zoo_play, BM_ClickToRedraw) on a machine with a load of
// 16 to 21 on 8 cores: its new board shows 13 to 17 ms after the last click of a move at the
// median and 70 ms at most in the optimised build, 96 ms at the median and 242 ms at most in
// the sanitizer build; once shown it does not change again. A read that still finds the old
// board only means the game has not answered yet, so the reads can start early and come often:
// at 20 ms a move of the optimised game is taken after 40 ms. The bound lies past the slowest
// answer seen in either build; it ends the wait on a board that the move did not change (a
// swap the game refused, clicks that went elsewhere) and on one that never stops changing.
inline constexpr int kSettleIntervalMs = 20;
inline constexpr int kSettleBoundMs = 500;

// Reads the board at `origin` into `board`, once. After a move (`afterMove`, with `board` still
// holding the board the move was made on) it reads it every kSettleIntervalMs, the first time
// one interval after the clicks, until a read differs from that board and gives the board of
// the reads before it over the screen's read lag (the read before it, where reads are live), or
// until kSettleBoundMs have passed; `board` is then the last read. False when a stop cut an
// interval short.
bool readSettledBoard(Screen& screen, Pause& pause, Origin origin, bool afterMove);

}  // namespace zoo
