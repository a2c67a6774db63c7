#include "board_settle.h"

namespace zoo {

bool readSettledBoard(Screen& screen, Pause& pause, Origin origin, bool afterMove) {
  readBoard(screen, origin.x, origin.y);
  if (!afterMove) return true;
  for (int waited = 0; waited < kSettleBoundMs; waited += kSettleIntervalMs) {
    const Board previous = board;
    if (!pause.sleep(kSettleIntervalMs)) return false;
    readBoard(screen, origin.x, origin.y);
    if (board == previous) return true;
  }
  return true;
}

}  // namespace zoo
