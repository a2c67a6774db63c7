// zoo fed any screen: the board search, the board read, the move finder, the board print and
// one play cycle. Every board code is a known one, and the move found is a real one: the
// special tile, or a swap of two neighbours that lines up three equal tiles; "no move" only
// when no swap on the board would.
// Input: a flags byte (bit 0: search for the board, else take the origin from the next two
// bytes), the origin, the screen's width and height (1 to 512 each), the size of the tile of
// pixels that repeats over the screen (1 to 256 each way), twelve colours of three bytes, then
// one palette index per pixel of the tile, rows first (missing ones are 0). The palette holds
// black, the board signature's two colours, both colours of every detector in detector order
// and the twelve given colours.
#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <vector>

#include "fuzz_check.h"
#include "zoo/core/board_search.h"
#include "zoo/core/move_finder.h"
#include "zoo/core/pause.h"
#include "zoo/core/play_cycle.h"
#include "zoo/core/tiles.h"

namespace {

using namespace zoo;

constexpr std::size_t kHeaderBytes = 9;
constexpr std::size_t kGivenColours = 12;

class TiledScreen : public Screen, public Pause {
 public:
  TiledScreen(int width, int height, int tileWidth, int tileHeight,
              const std::vector<Color>& palette, std::span<const std::uint8_t> tile)
      : width_(width), height_(height), tileWidth_(tileWidth), tileHeight_(tileHeight) {
    tileColours_.resize(std::size_t(tileWidth) * std::size_t(tileHeight));
    for (std::size_t i = 0; i < tileColours_.size(); ++i)
      tileColours_[i] = palette[(i < tile.size() ? tile[i] : 0) % palette.size()];
  }

  Color getPixel(int x, int y) override {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColor;
    return tileColours_[std::size_t(y % tileHeight_) * std::size_t(tileWidth_) +
                        std::size_t(x % tileWidth_)];
  }
  void beginBatch(ScreenRect area) override {
    FUZZ_CHECK(!inBatch_ && area.width > 0 && area.height > 0);
    inBatch_ = true;
  }
  void endBatch() override {
    FUZZ_CHECK(inBatch_);
    inBatch_ = false;
  }
  int readLagMs() const override { return 0; }
  // A pointer far from every corner, on a screen large enough to have a middle far from them
  // (the tiled area may be a few pixels): the bot plays on.
  std::optional<PointerReading> pointer() override {
    const int w = std::max(width_, 100), h = std::max(height_, 100);
    return PointerReading{w / 2, h / 2, ScreenRect{0, 0, w, h}};
  }
  void setCursorPos(int x, int y) override { cursor.push_back({x, y}); }
  void leftButtonDown() override { ++clicks; }
  void leftButtonUp() override {}
  bool sleep(int) override { return true; }

  struct Point {
    int x, y;
  };
  std::vector<Point> cursor;
  int clicks = 0;

 private:
  int width_, height_, tileWidth_, tileHeight_;
  std::vector<Color> tileColours_;
  bool inBatch_ = false;
};

std::vector<Color> paletteFrom(std::span<const std::uint8_t, kGivenColours * 3> given) {
  std::vector<Color> palette = {0, makeColor(kSignatureA.red, kSignatureA.green, kSignatureA.blue),
                                makeColor(kSignatureB.red, kSignatureB.green, kSignatureB.blue)};
  for (const TileDetector& d : kTileDetectors) {
    palette.push_back(makeColor(d.first.red, d.first.green, d.first.blue));
    palette.push_back(makeColor(d.second.red, d.second.green, d.second.blue));
  }
  for (std::size_t i = 0; i < kGivenColours; ++i)
    palette.push_back(makeColor(given[3 * i], given[3 * i + 1], given[3 * i + 2]));
  return palette;
}

bool lineThrough(const Board& b, int c, int r) {
  const std::int32_t code = b[c][r];
  auto same = [&](int cc, int rr) {
    return cc >= 0 && rr >= 0 && cc < kBoardSize && rr < kBoardSize && b[cc][rr] == code;
  };
  int across = 1, down = 1;
  for (int k = 1; same(c - k, r); ++k) ++across;
  for (int k = 1; same(c + k, r); ++k) ++across;
  for (int k = 1; same(c, r - k); ++k) ++down;
  for (int k = 1; same(c, r + k); ++k) ++down;
  return across >= 3 || down >= 3;
}

// Whether swapping cell (c, r) with its neighbour (dc, dr) away lines up three equal tiles.
bool swapMakesLine(int c, int r, int dc, int dr) {
  Board b = board;
  std::swap(b[c][r], b[c + dc][r + dr]);
  return lineThrough(b, c, r) || lineThrough(b, c + dc, r + dr);
}

void checkMove(std::int32_t movX, std::int32_t movY, std::int32_t turn) {
  bool unrecognised = false, special = false;
  for (auto& column : board)
    for (std::int32_t code : column) {
      FUZZ_CHECK(code >= 0 && code <= 9);
      unrecognised |= code == kUnrecognised;
      special |= code == kSpecialTile;
    }
  if (unrecognised) {
    FUZZ_CHECK(turn == kTurnNotReady && movX == -1 && movY == -1);
    return;
  }
  if (special) {
    FUZZ_CHECK(turn == kTurnClick && movX >= 0 && movX < 8 && movY >= 0 && movY < 8);
    FUZZ_CHECK(board[movX][movY] == kSpecialTile);
    return;
  }
  if (movX == -1) {
    FUZZ_CHECK(turn == kTurnClick && movY == -1);
    for (int c = 0; c < kBoardSize; ++c)
      for (int r = 0; r < kBoardSize; ++r) {
        if (c + 1 < kBoardSize) FUZZ_CHECK(!swapMakesLine(c, r, 1, 0));
        if (r + 1 < kBoardSize) FUZZ_CHECK(!swapMakesLine(c, r, 0, 1));
      }
    return;
  }
  FUZZ_CHECK(turn == kTurnRight || turn == kTurnDown);
  const int dc = turn == kTurnRight ? 1 : 0, dr = turn == kTurnDown ? 1 : 0;
  FUZZ_CHECK(movX >= 0 && movY >= 0 && movX + dc < kBoardSize && movY + dr < kBoardSize);
  FUZZ_CHECK(swapMakesLine(movX, movY, dc, dr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes + kGivenColours * 3) return 0;
  const bool search = data[0] & 1;
  Origin origin{int(data[1]) - 32, int(data[2]) - 32};
  const int width = 1 + int(data[3]) + 256 * (data[4] & 1);
  const int height = 1 + int(data[5]) + 256 * (data[6] & 1);
  const int tileWidth = 1 + data[7];
  const int tileHeight = 1 + data[8];
  std::span<const std::uint8_t, kGivenColours * 3> given(data + kHeaderBytes, kGivenColours * 3);
  std::span<const std::uint8_t> tile(data + kHeaderBytes + kGivenColours * 3,
                                     size - kHeaderBytes - kGivenColours * 3);
  TiledScreen screen(width, height, tileWidth, tileHeight, paletteFrom(given), tile);

  std::ostringstream out;
  if (search) {
    std::optional<Origin> found = findBoard(screen, out);
    if (!found) {
      FUZZ_CHECK(out.str().empty() && screen.cursor.empty());
      return 0;
    }
    FUZZ_CHECK(out.str() == "find zoo keeper\n");
    FUZZ_CHECK(found->x >= 1 && found->y >= 1 && found->x <= width && found->y <= height);
    origin = *found;
  }

  readBoard(screen, origin.x, origin.y);
  std::int32_t movX = 7, movY = 7, turn = 7, type = 0;
  findMove(movX, movY, turn, type);
  checkMove(movX, movY, turn);

  // One whole cycle on the same screen: the same board, printed, and the move clicked.
  screen.cursor.clear();
  MoveResult move;
  CycleState state;
  std::ostringstream cycle;
  FUZZ_CHECK(playCycle(screen, screen, cycle, origin, move, state) == CycleEnd::Played);
  FUZZ_CHECK(move.turn == turn);
  const int expectedClicks = movX < 0 ? 0 : turn == kTurnClick ? 1 : 2;
  FUZZ_CHECK(screen.clicks == expectedClicks && int(screen.cursor.size()) == expectedClicks);
  for (auto p : screen.cursor) {
    const int dx = p.x - origin.x - 15, dy = p.y - origin.y - 15;
    FUZZ_CHECK(dx % kCellPitch == 0 && dy % kCellPitch == 0);
    FUZZ_CHECK(dx >= 0 && dy >= 0 && dx / kCellPitch < kBoardSize && dy / kCellPitch < kBoardSize);
  }
  int lines = 0;
  for (char ch : cycle.str()) lines += ch == '\n';
  FUZZ_CHECK(lines == 9);
  return 0;
}
