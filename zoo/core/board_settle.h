// Reading a board the game has finished drawing. After the bot's clicks the game needs a moment
// to take them in and redraw; a board read straight after them is often the old one. So after a
// move the board is read until two reads a settle interval apart are alike, or the settle bound
// has passed (a board that never stops changing is then taken as last read).
#pragma once

#include "board_search.h"
#include "pause.h"
#include "screen.h"
#include "tiles.h"

namespace zoo {

// Measured against the tile game on a loaded machine (bench_zoo_play, BM_ClickToRedraw): its new
// board shows 13 to 17 ms after the last click of a move at the median, 36 to 56 ms at the 99th
// percentile, 70 ms at most, and once shown it does not change again. Two reads alike 50 ms
// apart therefore almost never both precede the redraw. The bound, seven times the slowest
// redraw seen, only ends the wait on a board that never stops changing (a game that animates
// without end, a picture moving behind the board).
inline constexpr int kSettleIntervalMs = 50;
inline constexpr int kSettleBoundMs = 500;

// Reads the board at `origin` into `board`. After a move's clicks (`afterMove`) it reads it
// again every kSettleIntervalMs until a read gives the board of the read before it, or until
// kSettleBoundMs of intervals have passed; on a board that does not change this is one extra
// read and one interval. False, with `board` as last read, when a stop cut an interval short.
bool readSettledBoard(Screen& screen, Pause& pause, Origin origin, bool afterMove);

}  // namespace zoo
