#include "board_settle.h"

namespace zoo {

bool readSettledBoard(Screen& screen, Pause& pause, Origin origin, bool afterMove) {
  if (!afterMove) {
    readBoard(screen, origin.x, origin.y);
    return true;
  }
  // A read straight after the clicks would nearly always find the old board: the first read
  // waits one interval too.
  if (!pause.sleep(kSettleIntervalMs)) return false;
  readBoard(screen, origin.x, origin.y);
  for (int waited = kSettleIntervalMs; waited < kSettleBoundMs; waited += kSettleIntervalMs) {
    const Board previous = board;
    if (!pause.sleep(kSettleIntervalMs)) return false;
    readBoard(screen, origin.x, origin.y);
    if (board == previous) return true;
  }
  return true;
}

}  // namespace zoo
