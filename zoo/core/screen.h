// Everything the bot needs of the desktop: pixel reads, the pointer, the left button.
// Threading: used from the bot's one thread only.
#pragma once

#include <optional>

#include "zoo/core/color.h"

namespace zoo {

struct ScreenRect {
  int x;
  int y;
  int width;
  int height;
};

class Screen {
 public:
  virtual ~Screen() = default;

  // The colour of the pixel at a screen point, or kInvalidColor when it cannot be read
  // (for example a point off the screen).
  virtual Color getPixel(int x, int y) = 0;

  // The reads up to the matching endBatch() fall inside `area` and may all be served from one
  // copy of it taken now. Every getPixel() call still counts as one read.
  virtual void beginBatch(ScreenRect area) { (void)area; }
  virtual void endBatch() {}

  // Where the user's pointer is now, and the bounds of the screen it is on (the monitor or the
  // virtual screen whose corners count).
  struct PointerReading {
    int x;
    int y;
    ScreenRect screen;
  };
  // Nothing where the platform cannot tell.
  virtual std::optional<PointerReading> pointer() = 0;

  // How long after the screen changes its reads may still show what it showed before, in
  // milliseconds: 0 where every read is of the live screen; a screen served from a stream's
  // frames lags by their delivery. The wait for the game's answer to a move takes a board as
  // settled only once it has read alike over at least this long.
  virtual int readLagMs() const = 0;

  virtual void setCursorPos(int x, int y) = 0;
  // Press and release of the left button where the cursor is.
  virtual void leftButtonDown() = 0;
  virtual void leftButtonUp() = 0;
};

// Brackets a run of reads of one area: begins the batch, ends it when the scope is left.
class ScreenBatch {
 public:
  ScreenBatch(Screen& screen, ScreenRect area) : screen_(screen) { screen_.beginBatch(area); }
  ~ScreenBatch() { screen_.endBatch(); }
  ScreenBatch(const ScreenBatch&) = delete;
  ScreenBatch& operator=(const ScreenBatch&) = delete;

 private:
  Screen& screen_;
};

}  // namespace zoo
