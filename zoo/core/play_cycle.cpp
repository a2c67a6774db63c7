#include "zoo/core/play_cycle.h"

#include "zoo/core/board_settle.h"
#include "zoo/core/message_texts.h"
#include "zoo/core/move_finder.h"
#include "zoo/core/tiles.h"

namespace zoo {
namespace {

Point cellCentre(Origin origin, int c, int r) {
  return {origin.x + kCellPitch * c + 15, origin.y + kCellPitch * r + 15};
}

// The fail-safe's look at the pointer before a click; true when the click may go ahead.
bool mayClick(Screen& screen, std::ostream& out, const CycleState& state) {
  const std::optional<Point> corner = pointerThrownToCorner(screen, state.cursor);
  if (!corner) return true;
  printFailSafe(out, *corner);
  return false;
}

void click(Screen& screen, Origin origin, int c, int r, CycleState& state) {
  clickCell(screen, origin, c, r);
  state.cursor.lastClick = cellCentre(origin, c, r);
  state.clicked = true;
}

}  // namespace

void printBoard(std::ostream& out) {
  for (int r = 0; r < kBoardSize; ++r) {
    for (int c = 0; c < kBoardSize; ++c) out << board[c][r] << "  ";
    out << '\n';
  }
}

void clickCell(Screen& screen, Origin origin, int c, int r) {
  const Point centre = cellCentre(origin, c, r);
  screen.setCursorPos(centre.x, centre.y);
  screen.leftButtonDown();
  screen.leftButtonUp();
}

void printFailSafe(std::ostream& out, Point at) {
  out << failSafeLine(at.x, at.y);
}

CycleEnd playCycle(Screen& screen, Pause& pause, std::ostream& out, Origin origin, MoveResult& move,
                   CycleState& state) {
  const bool afterMove = state.clicked;
  state.clicked = false;
  if (!readSettledBoard(screen, pause, origin, afterMove)) return CycleEnd::Stopped;
  printBoard(out);
  out.flush();
  if (!pause.sleep(kCyclePauseMs)) return CycleEnd::Stopped;
  findMove(move.movX, move.movY, move.turn, move.type);

  if (move.movX < 0) {
    out << (move.turn == kTurnNotReady ? kNotReadyLine : kNoMoveLine);
    out.flush();
    return CycleEnd::Played;
  }
  // The first click's look comes before its move line, so that a stop leaves no line unended.
  if (!mayClick(screen, out, state)) return CycleEnd::FailSafe;
  if (move.turn == kTurnClick) {
    // A special tile: no pattern made this move, so the line says type 0 and ends on its own.
    out << clickMoveLine(move.movX, move.movY);
    out.flush();
    click(screen, origin, move.movX, move.movY, state);
    return CycleEnd::Played;
  }
  const bool right = move.turn == kTurnRight;
  out << swapMoveLine(move.type, move.movX, move.movY, right);
  click(screen, origin, move.movX, move.movY, state);
  (right ? move.movX : move.movY) += 1;
  out.flush();
  if (!mayClick(screen, out, state)) return CycleEnd::FailSafe;
  click(screen, origin, move.movX, move.movY, state);
  return CycleEnd::Played;
}

CycleEnd runBot(Screen& screen, Pause& pause, std::ostream& out) {
  std::optional<Origin> origin;
  while (!(origin = findBoard(screen, out))) {
    out << kBoardNotFoundLine;
    out.flush();
    if (!pause.sleep(kRescanPauseMs)) return CycleEnd::Stopped;
  }
  out.flush();
  MoveResult move;
  CycleState state;
  state.cursor.origin = Point{origin->x, origin->y};  // the search left the cursor there
  CycleEnd end;
  while ((end = playCycle(screen, pause, out, *origin, move, state)) == CycleEnd::Played) {
  }
  out.flush();
  return end;
}

}  // namespace zoo
