// The moving test picture that camserver streams: colour bars, a box that moves with the frame
// number, and the frame number drawn as big digits, so every frame differs visibly.
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <vector>

namespace camserver {

// A picture of 3 bytes a pixel in blue, green, red order; rows top-down, width * 3 bytes each.
struct BgrPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;

  std::uint8_t* row(int y) { return bgr.data() + std::size_t(y) * std::size_t(width) * 3; }
  const std::uint8_t* row(int y) const {
    return bgr.data() + std::size_t(y) * std::size_t(width) * 3;
  }
};

// Draws frame `frameNumber` of the pattern at the picture's size (resizing its storage).
// The same number and size always give the same picture.
void drawTestPattern(BgrPicture& picture, int width, int height, std::int64_t frameNumber);

BgrPicture testPattern(int width, int height, std::int64_t frameNumber);

}  // namespace camserver
