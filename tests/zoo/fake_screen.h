// An in-memory screen for the bot's tests: pixels set by the test, every read counted, every
// cursor move, button event and pause recorded in order. It is the bot's pause as well, so that
// pauses and clicks land in one list.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoo/core/pause.h"
#include "zoo/core/screen.h"
#include "zoo/core/tiles.h"

namespace zoo::testing {

class FakeScreen : public Screen, public Pause {
 public:
  // Pixels not set read as `background`; points outside width x height read as invalid.
  explicit FakeScreen(int width = 1024, int height = 768, Color background = 0)
      : pointerAt(PointerReading{width / 2, height / 2, ScreenRect{0, 0, width, height}}),
        width_(width),
        height_(height),
        background_(background) {}

  void set(int x, int y, Color c) { pixels_[{x, y}] = c; }
  void set(int x, int y, Rgb c) { set(x, y, makeColor(c.red, c.green, c.blue)); }

  // Paints the 2 x 2 signature with its top-left pixel at (x, y).
  void paintSignature(int x, int y, Rgb a, Rgb b) {
    set(x, y, a);
    set(x + 1, y + 1, a);
    set(x + 1, y, b);
    set(x, y + 1, b);
  }

  // Makes the cell at cell point (x, y) read as `code` (1 to 9): its probe holds the
  // detector's first colour and nothing else in the cell matches.
  void paintTile(int x, int y, int code) {
    const TileDetector& d = kTileDetectors[code - 1];
    set(x + d.dx, y + d.dy, d.first);
  }

  Color getPixel(int x, int y) override {
    ++reads;
    readPoints.emplace_back(x, y);
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColor;
    auto it = pixels_.find({x, y});
    return it == pixels_.end() ? background_ : it->second;
  }
  void beginBatch(ScreenRect area) override { batches.push_back(area); }
  void endBatch() override { ++batchesEnded; }
  // The pointer: where the last cursor move put it (the screen's middle at first), unless the
  // test has taken it away (`pointerAt` empty). `onPointerQuery` runs before each answer, so a
  // test can move the pointer as a user would, at the query it chooses.
  // Live reads unless a test sets a lag.
  int readLag = 0;
  int readLagMs() const override { return readLag; }
  std::optional<PointerReading> pointer() override {
    ++pointerQueries;
    if (onPointerQuery) onPointerQuery(pointerQueries);
    return pointerAt;
  }
  void setCursorPos(int x, int y) override {
    events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    if (pointerAt) {
      pointerAt->x = x;
      pointerAt->y = y;
    }
  }
  void leftButtonDown() override { events.push_back("down"); }
  void leftButtonUp() override { events.push_back("up"); }
  bool sleep(int milliseconds) override {
    events.push_back("sleep " + std::to_string(milliseconds));
    if (onSleep) onSleep(milliseconds);
    return ++sleeps <= sleepsBeforeStop;
  }
  // Changes the pixels as a game would while the bot waits.
  void clearPixels() { pixels_.clear(); }

  long reads = 0;
  std::vector<std::pair<int, int>> readPoints;
  std::vector<ScreenRect> batches;
  int batchesEnded = 0;
  std::vector<std::string> events;
  int sleeps = 0;
  std::optional<PointerReading> pointerAt;
  int pointerQueries = 0;
  std::function<void(int query)> onPointerQuery;
  std::function<void(int milliseconds)> onSleep;
  // sleep() answers "stop" once it has been called more often than this.
  int sleepsBeforeStop = 1 << 30;

 private:
  int width_, height_;
  Color background_;
  std::map<std::pair<int, int>, Color> pixels_;
};

}  // namespace zoo::testing
