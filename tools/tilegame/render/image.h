// A picture in memory: 0x00RRGGBB pixels, rows from the top.
#pragma once

#include <cstdint>
#include <vector>

namespace tilegame {

// Channels are taken to lie in 0..255, because packRgb shifts them without masking.
struct Rgb {
  int red;
  int green;
  int blue;
};

constexpr std::uint32_t packRgb(Rgb c) {
  return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | std::uint32_t(c.blue);
}
// Ignores the top byte, so it inverts packRgb for any 0x00RRGGBB value.
constexpr Rgb unpackRgb(std::uint32_t p) {
  return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}

class Image {
 public:
  // Holds width * height packed pixels, row after row, all set to fill.
  Image(int width, int height, Rgb fill = {0, 0, 0})
      : width_(width), height_(height), pixels_(std::size_t(width * height), packRgb(fill)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Unlike set, this does no bounds check; callers keep x and y inside the picture (see contains).
  std::uint32_t pixel(int x, int y) const { return pixels_[std::size_t(y * width_ + x)]; }
  Rgb rgb(int x, int y) const { return unpackRgb(pixel(x, y)); }
  // Points outside the picture are ignored.
  void set(int x, int y, Rgb c) {
    if (contains(x, y)) pixels_[std::size_t(y * width_ + x)] = packRgb(c);
  }

  const std::vector<std::uint32_t>& pixels() const { return pixels_; }

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace tilegame
