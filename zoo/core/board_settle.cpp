#include "zoo/core/board_settle.h"

#include <algorithm>
#include <optional>

namespace zoo {

bool readSettledBoard(Screen& screen, Pause& pause, Origin origin, bool afterMove) {
  if (!afterMove) {
    readBoard(screen, origin.x, origin.y);
    return true;
  }
  const Board moved = board;
  // A screen that lags shows a board alike for a while only because nothing newer has come yet:
  // its answer must read alike over the lag, and no less than one interval.
  const int settledAfter = std::max(kSettleIntervalMs, screen.readLagMs());
  std::optional<Board> previous;
  int alikeFor = 0;
  for (int waited = 0; waited < kSettleBoundMs; waited += kSettleIntervalMs) {
    if (!pause.sleep(kSettleIntervalMs)) return false;
    readBoard(screen, origin.x, origin.y);
    alikeFor = board == previous ? alikeFor + kSettleIntervalMs : 0;
    if (board != moved && alikeFor >= settledAfter) return true;
    previous = board;
  }
  return true;
}

}  // namespace zoo
