/*
 * Draws the tile pictures through Pen, which turns cell offsets into picture points and clips
 * everything to the cell's inner square 1..32. Shapes are painted in call order, so each one
 * covers the earlier ones where they overlap. drawTile first lays a background square with its
 * four corner pixels left out, then picks the picture by code.
 */
#include "tools/tilegame/render/sprites.h"

namespace tilegame {
namespace {

constexpr Rgb kBlack = {28, 24, 30};
constexpr Rgb kWhite = {255, 255, 255};

// Drawing inside one cell: coordinates are offsets from the cell's top-left pixel, and nothing
// is drawn outside the cell's inner square (1 to 32), so a picture never spills into the gap.
class Pen {
 public:
  // x and y are the cell's top-left pixel in the picture; every shape takes offsets from it.
  Pen(Image& image, int x, int y) : image_(image), x_(x), y_(y) {}

  void plot(int px, int py, Rgb c) {
    if (px >= 1 && px <= 32 && py >= 1 && py <= 32) image_.set(x_ + px, y_ + py, c);
  }
  void disc(double cx, double cy, double r, Rgb c) { ellipse(cx, cy, r, r, c); }
  // Scans every pixel of the inner square and keeps those with ((px-cx)/rx)^2 + ((py-cy)/ry)^2 <=
  // 1. Shapes that reach past the square are cut off rather than shifted.
  void ellipse(double cx, double cy, double rx, double ry, Rgb c) {
    for (int py = 1; py <= 32; ++py)
      for (int px = 1; px <= 32; ++px) {
        double dx = (px - cx) / rx, dy = (py - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) plot(px, py, c);
      }
  }
  void rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) plot(px, py, c);
  }
  // A point is inside when its three edge cross products never take both signs. Either winding
  // order works, and points on an edge count. E.g. the fox's ear (5,13),(8,1),(16,8) gives 30, 2
  // and 85 at (10, 3), all positive, so that pixel is orange.
  void triangle(double ax, double ay, double bx, double by, double cx, double cy, Rgb c) {
    auto side = [](double x0, double y0, double x1, double y1, double px, double py) {
      return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    for (int py = 1; py <= 32; ++py)
      for (int px = 1; px <= 32; ++px) {
        double s1 = side(ax, ay, bx, by, px, py), s2 = side(bx, by, cx, cy, px, py),
               s3 = side(cx, cy, ax, ay, px, py);
        bool negative = s1 < 0 || s2 < 0 || s3<0, positive = s1> 0 || s2 > 0 || s3 > 0;
        if (!(negative && positive)) plot(px, py, c);
      }
  }
  // A diamond |dx|/a + |dy|/b <= 1.
  void diamond(double cx, double cy, double a, double b, Rgb c) {
    for (int py = 1; py <= 32; ++py)
      for (int px = 1; px <= 32; ++px) {
        double dx = (px - cx) / a, dy = (py - cy) / b;
        if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) <= 1.0) plot(px, py, c);
      }
  }
  // Two eyes at x 13 and 21 on row y, black unless a colour is given.
  void eyes(double y, Rgb c = kBlack) {
    disc(13, y, 1.6, c);
    disc(21, y, 1.6, c);
  }

 private:
  Image& image_;
  int x_, y_;
};

// The big ear at (10, 5), radius 4, covers offset (10, 2). The inner ear, radius 1.8 round (10,
// 6.5), does not reach it, so kPigPink stays there.
void pig(Pen& p) {
  p.disc(10, 5, 4, kPigPink);
  p.disc(24, 5, 4, kPigPink);
  p.disc(10, 6.5, 1.8, {196, 118, 160});
  p.disc(24, 6.5, 1.8, {196, 118, 160});
  p.disc(17, 18, 12, kPigPink);
  p.ellipse(17, 22, 5.5, 4, {238, 138, 182});
  p.disc(15, 22, 1.1, {120, 48, 84});
  p.disc(19, 22, 1.1, {120, 48, 84});
  p.eyes(15);
}

// The ears are drawn before the face, so the face disc covers them where they meet. Offset (10,
// 10) lies inside the white face and outside both eye patches.
void panda(Pen& p) {
  p.disc(6, 6, 4.5, kBlack);
  p.disc(28, 6, 4.5, kBlack);
  p.disc(17, 18, 13, kPandaWhite);
  p.ellipse(12, 17, 3.5, 4.5, kBlack);
  p.ellipse(22, 17, 3.5, 4.5, kBlack);
  p.disc(12.5, 16, 1.2, kWhite);
  p.disc(21.5, 16, 1.2, kWhite);
  p.ellipse(17, 24, 2.5, 1.6, kBlack);
  p.rect(16, 26, 18, 26, kBlack);
}

// At (10, 3) the mane disc gives 0.4375^2 + 0.875^2 ≈ 0.96 ≤ 1. The inner faces, radius 12 round
// (17, 18), leave it, so kLionMane shows there.
void lion(Pen& p) {
  p.disc(17, 17, 16, kLionMane);
  for (int i = 0; i < 8; ++i) {  // tufts of a darker mane around the face
    static constexpr double kTufts[8][2] = {{5, 20},  {29, 20}, {9, 29},  {25, 29},
                                            {17, 32}, {4, 12},  {30, 12}, {17, 2}};
    p.disc(kTufts[i][0], kTufts[i][1], 2.2, {214, 138, 48});
  }
  p.disc(17, 18, 12, {226, 150, 58});
  p.disc(17, 18, 10, {255, 222, 150});
  p.eyes(16);
  p.triangle(15, 20, 19, 20, 17, 23, {120, 60, 30});
  p.rect(16, 24, 18, 24, {120, 60, 30});
}

// At offset (10, 5) the left eye bulge gives 0.2^2 + 0.6^2 = 0.4 ≤ 1, and the white eye disc
// misses it, so kFrogGreen shows.
void frog(Pen& p) {
  p.disc(9, 8, 5, kFrogGreen);
  p.disc(25, 8, 5, kFrogGreen);
  p.ellipse(17, 20, 14.5, 10, kFrogGreen);
  p.disc(8, 7, 2.5, kWhite);
  p.disc(26, 7, 2.5, kWhite);
  p.disc(8, 7, 1.2, kBlack);
  p.disc(26, 7, 1.2, kBlack);
  p.rect(9, 24, 25, 25, {36, 100, 0});
  p.rect(7, 22, 8, 23, {36, 100, 0});
  p.rect(26, 22, 27, 23, {36, 100, 0});
  p.disc(7, 19, 1.8, {240, 150, 170});
  p.disc(27, 19, 1.8, {240, 150, 170});
}

// The lighter inner ear, radius 4.5 round (8, 12), stops short of offset (10, 4), so the outer
// ear's kElephantBlue shows there.
void elephant(Pen& p) {
  p.disc(8, 11, 7.5, kElephantBlue);
  p.disc(26, 11, 7.5, kElephantBlue);
  p.disc(8, 12, 4.5, {150, 185, 215});
  p.disc(26, 12, 4.5, {150, 185, 215});
  p.disc(17, 15, 9, kElephantBlue);
  p.rect(15, 20, 19, 29, kElephantBlue);
  p.disc(17, 29, 2.5, kElephantBlue);
  p.rect(15, 25, 19, 25, {150, 185, 215});
  p.triangle(12, 21, 14, 21, 12, 25, kWhite);
  p.triangle(20, 21, 22, 21, 22, 25, kWhite);
  p.disc(14, 14, 1.3, kBlack);
  p.disc(20, 14, 1.3, kBlack);
}

void chick(Pen& p) {
  p.disc(15, 6, 2, kChickYellow);
  p.disc(18.5, 5.5, 2, kChickYellow);
  p.disc(17, 19, 12, kChickYellow);
  p.ellipse(6, 18, 4, 6.5, kChickYellow);
  p.ellipse(28, 18, 4, 6.5, kChickYellow);
  p.ellipse(7, 20, 2.2, 3.8, {206, 156, 0});
  p.ellipse(27, 20, 2.2, 3.8, {206, 156, 0});
  p.triangle(14, 19, 20, 19, 17, 23.5, {250, 128, 20});
  p.eyes(15);
}

void fox(Pen& p) {
  p.triangle(5, 13, 8, 1, 16, 8, kFoxOrange);
  p.triangle(29, 13, 26, 1, 18, 8, kFoxOrange);
  p.triangle(8, 10, 9, 5, 13, 8, {110, 36, 10});
  p.triangle(26, 10, 25, 5, 21, 8, {110, 36, 10});
  p.disc(17, 18, 11, kFoxOrange);
  p.ellipse(12, 23, 5, 4, kWhite);
  p.ellipse(22, 23, 5, 4, kWhite);
  p.disc(17, 25, 1.8, kBlack);
  p.ellipse(13, 16, 1.2, 2, kBlack);
  p.ellipse(21, 16, 1.2, 2, kBlack);
}

// The two glow rectangles together make a square with its corners cut. The dark panel from 5 to 28
// leaves a glow border, e.g. at offset (4, 3).
void special(Pen& p) {
  p.rect(3, 2, 30, 31, kSpecialGlow);
  p.rect(2, 3, 31, 30, kSpecialGlow);
  p.rect(5, 5, 28, 28, {70, 30, 100});
  p.diamond(17, 17, 11, 3.2, {255, 212, 64});
  p.diamond(17, 17, 3.2, 11, {255, 212, 64});
  p.diamond(17, 17, 5, 5, {255, 236, 150});
  p.disc(8, 8, 1.5, {255, 80, 80});
  p.disc(26, 8, 1.5, {80, 160, 255});
  p.disc(8, 26, 1.5, {90, 220, 90});
  p.disc(26, 26, 1.5, {80, 230, 230});
}

// The left ear disc gives 0.5^2 + 0.25^2 ≈ 0.31 ≤ 1 at offset (3, 16). The darker inner ear,
// radius 2 round (6, 17), misses it, so kMonkeyTan shows there.
void monkey(Pen& p) {
  p.disc(5, 17, 4, kMonkeyTan);
  p.disc(29, 17, 4, kMonkeyTan);
  p.disc(6, 17, 2, {196, 138, 88});
  p.disc(28, 17, 2, {196, 138, 88});
  p.disc(17, 16, 11, {148, 94, 54});
  p.ellipse(17, 20, 8, 7, kMonkeyTan);
  p.disc(13, 13.5, 4, kMonkeyTan);
  p.disc(21, 13.5, 4, kMonkeyTan);
  p.eyes(14);
  p.disc(15.5, 19, 0.9, {110, 66, 36});
  p.disc(18.5, 19, 0.9, {110, 66, 36});
  p.rect(14, 23, 20, 23, {110, 66, 36});
}

}  // namespace

// The two background rectangles leave out the inner square's four corners, (1, 1), (32, 1), (1,
// 32) and (32, 32). Offsets 0 and 33 are never painted here, so they keep whatever the picture
// already holds.
void drawTile(Image& image, int x, int y, int code) {
  Pen pen(image, x, y);
  pen.rect(2, 1, 31, 32, kCellBackground);
  pen.rect(1, 2, 32, 31, kCellBackground);
  switch (code) {
    case 1:
      pig(pen);
      break;
    case 2:
      panda(pen);
      break;
    case 3:
      lion(pen);
      break;
    case 4:
      frog(pen);
      break;
    case 5:
      elephant(pen);
      break;
    case 6:
      chick(pen);
      break;
    case 7:
      fox(pen);
      break;
    case 8:
      special(pen);
      break;
    case 9:
      monkey(pen);
      break;
    default:
      break;
  }
}

}  // namespace tilegame
