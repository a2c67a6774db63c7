/*
 * Scans 2 x 2 screen blocks column by column, reading each into the shared pixelBlock; the first
 * block matching the signature gives the origin.
 */
#include "zoo/core/board_search.h"

#include "zoo/core/message_texts.h"

namespace zoo {

// Written by samplePixels and read by blockIsSignature; after a failed search it holds the block
// at (499, 399).
PixelBlock pixelBlock{};

void samplePixels(Screen& screen, int px, int py) {
  pixelBlock[0][0] = screen.getPixel(px, py);
  pixelBlock[1][0] = screen.getPixel(px + 1, py);
  pixelBlock[0][1] = screen.getPixel(px, py + 1);
  pixelBlock[1][1] = screen.getPixel(px + 1, py + 1);
}

namespace {

bool blockIsSignature() {
  return colorMatch(pixelBlock[0][0], kSignatureA) && colorMatch(pixelBlock[1][0], kSignatureB) &&
         colorMatch(pixelBlock[1][1], kSignatureA) && colorMatch(pixelBlock[0][1], kSignatureB);
}

}  // namespace

std::optional<Origin> findBoard(Screen& screen, std::ostream& out) {
  // One pixel wider and taller than the block positions, since the last block reads X 500 and Y
  // 400.
  ScreenBatch batch(screen, {0, 0, kSearchColumns + 1, kSearchRows + 1});
  for (int i = 0; i < kSearchColumns; ++i) {
    for (int j = 0; j < kSearchRows; ++j) {
      samplePixels(screen, i, j);
      if (blockIsSignature()) {
        out << kBoardFoundLine;
        Origin origin{i + 1, j + 1};
        screen.setCursorPos(origin.x, origin.y);
        return origin;
      }
    }
  }
  return std::nullopt;
}

}  // namespace zoo
