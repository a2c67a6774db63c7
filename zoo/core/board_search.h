// Finding the board on the screen by its 2 x 2 signature.
#pragma once

#include <array>
#include <optional>
#include <ostream>

#include "zoo/core/color.h"
#include "zoo/core/screen.h"

namespace zoo {

// The signature: colour A at top-left and bottom-right, colour B at top-right and bottom-left.
inline constexpr Rgb kSignatureA = {246, 241, 198};
inline constexpr Rgb kSignatureB = {251, 255, 232};

// Top-left pixels of the blocks the search examines: X 0..499, Y 0..399.
inline constexpr int kSearchColumns = 500;
inline constexpr int kSearchRows = 400;

// The last 2 x 2 block read by samplePixels, indexed [column offset][row offset].
using PixelBlock = std::array<std::array<Color, 2>, 2>;
extern PixelBlock pixelBlock;

// Reads (px, py), (px + 1, py), (px, py + 1), (px + 1, py + 1) into pixelBlock, in that order.
void samplePixels(Screen& screen, int px, int py);

struct Origin {
  int x;
  int y;
};

// Scans column by column for the signature. At the first match writes "find zoo keeper\n",
// puts the cursor on the origin (the block's bottom-right pixel) and returns it.
std::optional<Origin> findBoard(Screen& screen, std::ostream& out);

}  // namespace zoo
