// The game window's picture: the board signature, the 64 tiles on a 34-pixel pitch, the
// selection frame and the score below the board.
#pragma once

#include <optional>

#include "tools/tilegame/core/grid.h"
#include "tools/tilegame/render/image.h"

namespace tilegame {

// The board signature, a 2 x 2 checkerboard whose bottom-right pixel is the board origin.
inline constexpr Rgb kSignatureA = {246, 241, 198};  // top-left and bottom-right
inline constexpr Rgb kSignatureB = {251, 255, 232};  // top-right and bottom-left

inline constexpr Rgb kBoardBackground = {34, 38, 54};
inline constexpr Rgb kSelectionFrame = {255, 64, 200};

// Geometry of the window picture.
inline constexpr int kMargin = 6;  // board origin = (kMargin, kMargin) in the picture
inline constexpr int kBoardPixels = 8 * 34;
inline constexpr int kStatusHeight = 20;
inline constexpr int kWindowWidth = kMargin + kBoardPixels + kMargin;
inline constexpr int kWindowHeight = kMargin + kBoardPixels + kStatusHeight;

// The cell under a point of the picture, if any.
std::optional<Cell> cellAt(int x, int y);

// Paints the whole picture into `image` (kWindowWidth x kWindowHeight).
void renderBoard(Image& image, const Grid& grid, std::optional<Cell> selected, long score);

}  // namespace tilegame
