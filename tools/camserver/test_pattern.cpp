/*
 * Draws the test pattern into a BGR picture, building everything from one clipped rectangle fill.
 * Seven colour bars fill the top two thirds, with a dark band below them. A box moves with the
 * frame number, and the number itself appears as six seven-segment digits made of rectangles.
 * drawTestPattern resizes and clears the picture before drawing, and testPattern wraps it for a
 * new picture.
 */
#include "tools/camserver/test_pattern.h"

#include <algorithm>
#include <array>

namespace camserver {

namespace {

struct Bgr {
  std::uint8_t b, g, r;
};

constexpr std::array<Bgr, 7> kBars = {{
    {235, 235, 235},  // white
    {16, 235, 235},   // yellow
    {235, 235, 16},   // cyan
    {16, 235, 16},    // green
    {235, 16, 235},   // magenta
    {16, 16, 235},    // red
    {235, 16, 16},    // blue
}};

void fillRect(BgrPicture& p, int x0, int y0, int x1, int y1, Bgr c) {
  // Clipping lets callers pass rectangles partly outside the picture. A rectangle with x0 >= x1 or
  // y0 >= y1 draws nothing.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, p.width);
  y1 = std::min(y1, p.height);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* px = p.row(y) + std::size_t(x0) * 3;
    for (int x = x0; x < x1; ++x, px += 3) {
      px[0] = c.b;
      px[1] = c.g;
      px[2] = c.r;
    }
  }
}

// Segments a..g of a seven-segment digit, bit 0 = a (top), clockwise, g = middle.
constexpr std::array<std::uint8_t, 10> kSegments = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                                    0x6d, 0x7d, 0x07, 0x7f, 0x6f};

void drawDigit(BgrPicture& p, int x, int y, int w, int h, int digit, Bgr c) {
  // For a height of 40, t is 5 and the middle stroke starts at y + 17. b and f reach down to mid +
  // t, and c and e start at mid, so the strokes join.
  int t = std::max(1, h / 8);  // stroke thickness
  int mid = y + (h - t) / 2;
  std::uint8_t s = kSegments[std::size_t(digit)];
  if (s & 0x01) fillRect(p, x, y, x + w, y + t, c);            // a
  if (s & 0x02) fillRect(p, x + w - t, y, x + w, mid + t, c);  // b
  if (s & 0x04) fillRect(p, x + w - t, mid, x + w, y + h, c);  // c
  if (s & 0x08) fillRect(p, x, y + h - t, x + w, y + h, c);    // d
  if (s & 0x10) fillRect(p, x, mid, x + t, y + h, c);          // e
  if (s & 0x20) fillRect(p, x, y, x + t, mid + t, c);          // f
  if (s & 0x40) fillRect(p, x, mid, x + w, mid + t, c);        // g
}

}  // namespace

void drawTestPattern(BgrPicture& p, int width, int height, std::int64_t frameNumber) {
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  // Every byte is cleared, even when nothing is drawn. Negative sizes become 0.
  p.bgr.assign(std::size_t(p.width) * std::size_t(p.height) * 3, 0);
  if (p.width == 0 || p.height == 0) return;

  int barsBottom = p.height * 2 / 3;
  for (int i = 0; i < int(kBars.size()); ++i) {
    // Integer division spreads the remainder across the bars; at width 100 the bar edges fall at
    // 0, 14, 28, 42, 57, 71, 85 and 100.
    int x0 = p.width * i / int(kBars.size());
    int x1 = p.width * (i + 1) / int(kBars.size());
    fillRect(p, x0, 0, x1, barsBottom, kBars[std::size_t(i)]);
  }
  fillRect(p, 0, barsBottom, p.width, p.height, {48, 40, 32});

  // A box that sweeps back and forth across the bars, 8 pixels a frame.
  int box = std::max(2, p.height / 6);
  int travel = std::max(1, p.width - box);
  // The step wraps at twice the travel, which makes the box run out and back. With travel 100,
  // frame 15 gives step 120, so boxX is 200 - 120 = 80.
  std::int64_t step = (frameNumber * 8) % (2 * std::int64_t(travel));
  int boxX = int(step < travel ? step : 2 * travel - step);
  int boxY = std::max(0, barsBottom / 2 - box / 2);
  fillRect(p, boxX, boxY, boxX + box, boxY + box, {0, 0, 0});
  fillRect(p, boxX + box / 6, boxY + box / 6, boxX + box - box / 6, boxY + box - box / 6,
           {0, 128, 255});

  // The frame number, six digits, in the band under the bars.
  int band = p.height - barsBottom;
  int digitH = std::max(5, band * 3 / 4);
  int digitW = std::max(3, digitH / 2);
  int gap = std::max(1, digitW / 3);
  int y = barsBottom + (band - digitH) / 2;
  // Negative frame numbers draw as zeros, and the modulo keeps six digits.
  std::int64_t n = frameNumber < 0 ? 0 : frameNumber % 1000000;
  for (int i = 5; i >= 0; --i) {
    // i = 5 is the rightmost position, so the digits are drawn from the least significant one.
    // Digits past the right edge are clipped by fillRect.
    int x = gap + i * (digitW + gap);
    drawDigit(p, x, y, digitW, digitH, int(n % 10), {255, 255, 255});
    n /= 10;
  }
}

BgrPicture testPattern(int width, int height, std::int64_t frameNumber) {
  BgrPicture p;
  drawTestPattern(p, width, height, frameNumber);
  return p;
}

}  // namespace camserver
