// The fail-safe of a bot that holds the mouse: a person who throws the pointer into a corner of
// the screen stops it, even when its console is out of reach. The pointer is looked at before
// every click; where the bot itself put the cursor does not count, so a board at a corner of the
// screen plays on.
#pragma once

#include <optional>

#include "zoo/core/screen.h"

namespace zoo {

// A corner is the square of kCornerPixels x kCornerPixels pixels at each corner of the screen.
inline constexpr int kCornerPixels = 4;

// The exit status of a bot stopped by the fail-safe.
inline constexpr int kFailSafeExitStatus = 3;

struct Point {
  int x;
  int y;
  friend bool operator==(Point, Point) = default;
};

// True when the reading puts the pointer in a corner of its screen.
bool inScreenCorner(const Screen::PointerReading& reading);

// The places where the bot has put the cursor itself: the board origin after the search and the
// cell of its last click (on some systems the pointer reads back one move late).
struct OwnCursor {
  std::optional<Point> origin;
  std::optional<Point> lastClick;
  bool holds(Point p) const { return p == origin || p == lastClick; }
};

// Looks at the pointer: where it is in a corner of the screen, at a place the bot has not put
// it, that point; otherwise (no corner, the bot's own place, or a platform that cannot tell)
// nothing.
std::optional<Point> pointerThrownToCorner(Screen& screen, const OwnCursor& own);

}  // namespace zoo
