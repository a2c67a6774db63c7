#include "board_settle.h"

#include <optional>

namespace zoo {

bool readSettledBoard(Screen& screen, Pause& pause, Origin origin, bool afterMove) {
  if (!afterMove) {
    readBoard(screen, origin.x, origin.y);
    return true;
  }
  const Board moved = board;
  std::optional<Board> previous;
  for (int waited = 0; waited < kSettleBoundMs; waited += kSettleIntervalMs) {
    if (!pause.sleep(kSettleIntervalMs)) return false;
    readBoard(screen, origin.x, origin.y);
    if (board != moved && board == previous) return true;
    previous = board;
  }
  return true;
}

}  // namespace zoo
