// A zoo screen made of a rendered game picture: the picture placed at (left, top) on a screen of
// the given size, everything else reading as `background`. Lets zoo's own readBoard and
// findBoard classify what the game draws.
#pragma once

#include "tools/tilegame/render/image.h"
#include "zoo/core/color.h"
#include "zoo/core/screen.h"

namespace tilegame::testing {

class ImageScreen final : public zoo::Screen {
 public:
  ImageScreen(const Image& picture, int left, int top, int width = 800, int height = 600,
              zoo::Color background = 0)
      : picture_(picture),
        left_(left),
        top_(top),
        width_(width),
        height_(height),
        background_(background) {}

  zoo::Color getPixel(int x, int y) override {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return zoo::kInvalidColor;
    int px = x - left_, py = y - top_;
    if (!picture_.contains(px, py)) return background_;
    Rgb c = picture_.rgb(px, py);
    return zoo::makeColor(c.red, c.green, c.blue);
  }
  std::optional<PointerReading> pointer() override { return std::nullopt; }
  int readLagMs() const override { return 0; }
  void setCursorPos(int, int) override {}
  void leftButtonDown() override {}
  void leftButtonUp() override {}

 private:
  const Image& picture_;
  int left_, top_, width_, height_;
  zoo::Color background_;
};

}  // namespace tilegame::testing
