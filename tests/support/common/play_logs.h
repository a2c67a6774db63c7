// zoo's log and the tile game's log of one game, and the checks that they tell of a game played
// well. Shared by the runs on X11 and on Windows.
//
// The game logs one line per click (select, deselect, swap, special) and a "board" line once a
// new board is on the screen; zoo prints each board it reads and the move it makes. Replaying
// zoo's clicks against the game's click lines (they correspond one to one) tells, for every move
// of zoo, which board the game showed when the move's first click arrived. zoo waits for the game
// to redraw after each move, so every move must be decided on that very board and do what zoo
// meant; at least 95 % of the swaps the game saw must have been kept.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tilegame::testing {

// The clicks zoo made according to its log, and the click lines of the game's log.
std::size_t zooClicks(const std::string& zooOutput);
std::size_t gameClicks(const std::string& gameOutput);
// Lets the game take in zoo's last clicks before it is stopped: waits up to 5 s until the game's
// log (`gameOutput` reads it anew) has as many click lines as zoo's log has clicks.
void waitForGameToTakeZoosClicks(const std::string& zooOutput,
                                 const std::function<std::string()>& gameOutput);

// The layout file whose first move makes a line of five, and so a special tile.
std::string writeFiveMakerLayout();

// What a platform does differently from the one the game and zoo were written for.
struct Allowances {
  // A click may arrive where the cursor was before the last SetCursorPos (the previous click's
  // cell); such a move is counted, not judged, and at most one click in four may be one. The
  // race grows with the machine's load: 3 of 137 clicks on a quiet machine, 15 of 139 with two
  // builds running beside the test.
  bool clickMayLandWhereTheCursorWas = false;
  // The fewest moves that make the run's checks mean something. A screen whose reads lag (the
  // portal's frames) makes each move wait out the lag, and so fewer moves fit the run.
  std::size_t minimumMoves = 30;
};

// Every check of a game zoo played (GoogleTest assertions); prints a summary line.
void expectZooPlayedWell(const std::string& zooOutput, const std::string& gameOutput,
                         Allowances allowances = {});

}  // namespace tilegame::testing
