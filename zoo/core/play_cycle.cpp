#include "play_cycle.h"

#include "move_finder.h"
#include "tiles.h"

namespace zoo {

void printBoard(std::ostream& out) {
  for (int r = 0; r < kBoardSize; ++r) {
    for (int c = 0; c < kBoardSize; ++c) out << board[c][r] << "  ";
    out << '\n';
  }
}

void clickCell(Screen& screen, Origin origin, int c, int r) {
  screen.setCursorPos(origin.x + kCellPitch * c + 15, origin.y + kCellPitch * r + 15);
  screen.leftButtonDown();
  screen.leftButtonUp();
}

bool playCycle(Screen& screen, Pause& pause, std::ostream& out, Origin origin, MoveResult& move) {
  readBoard(screen, origin.x, origin.y);
  printBoard(out);
  out.flush();
  if (!pause.sleep(kCyclePauseMs)) return false;
  findMove(move.movX, move.movY, move.turn, move.type);

  if (move.movX < 0) {
    out << (move.turn == kTurnNotReady ? "not ready\n" : "not find\n");
  } else if (move.turn == kTurnClick) {
    // A special tile: no pattern made this move, so the line says type 0 and ends on its own.
    out << "type:0 move(" << move.movX << "," << move.movY << ") to click\n";
    clickCell(screen, origin, move.movX, move.movY);
  } else {
    out << "type:" << move.type << " move(" << move.movX << "," << move.movY << ") to ";
    clickCell(screen, origin, move.movX, move.movY);
    if (move.turn == kTurnRight) {
      move.movX += 1;
      out << "right\n";
    } else {
      move.movY += 1;
      out << "down\n";
    }
    clickCell(screen, origin, move.movX, move.movY);
  }
  out.flush();
  return true;
}

void runBot(Screen& screen, Pause& pause, std::ostream& out) {
  std::optional<Origin> origin;
  while (!(origin = findBoard(screen, out))) {
    out << "zoo keeper not found, scanning again\n";
    out.flush();
    if (!pause.sleep(kRescanPauseMs)) return;
  }
  out.flush();
  MoveResult move;
  while (playCycle(screen, pause, out, *origin, move)) {
  }
}

}  // namespace zoo
