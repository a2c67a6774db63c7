/*
 * Decides whether the pointer lies in a corner square of the screen its reading names, and whether
 * the bot put the cursor there itself.
 */
#include "zoo/core/fail_safe.h"

namespace zoo {

bool inScreenCorner(const Screen::PointerReading& reading) {
  const ScreenRect& s = reading.screen;
  if (reading.x < s.x || reading.y < s.y || reading.x >= s.x + s.width ||
      reading.y >= s.y + s.height)
    return false;  // not on the screen it names: no corner of it
  // Edge pixels count: on a screen at x 0 that is 1920 wide, x 0 to 3 are near left and 1916 to
  // 1919 near right.
  const bool nearLeft = reading.x - s.x < kCornerPixels;
  const bool nearRight = s.x + s.width - 1 - reading.x < kCornerPixels;
  const bool nearTop = reading.y - s.y < kCornerPixels;
  const bool nearBottom = s.y + s.height - 1 - reading.y < kCornerPixels;
  return (nearLeft || nearRight) && (nearTop || nearBottom);
}

std::optional<Point> pointerThrownToCorner(Screen& screen, const OwnCursor& own) {
  const std::optional<Screen::PointerReading> reading = screen.pointer();
  if (!reading || !inScreenCorner(*reading)) return std::nullopt;
  const Point at{reading->x, reading->y};
  if (own.holds(at)) return std::nullopt;
  return at;
}

}  // namespace zoo
