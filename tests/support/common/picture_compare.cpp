/*
 * Measures how far decoded pixels are from the source picture they came from. compare sums the
 * absolute differences of each pixel's three bytes into a running total and into that pixel's 16 x
 * 16 block. It reports the per-byte mean over the whole picture and over the worst block.
 * screenError first turns 0xRRGGBB screen pixels into the padded top-down BGR rows that compare
 * reads.
 */
#include "picture_compare.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace testsupport {

PictureError compare(const camserver::BgrPicture& source, std::span<const std::uint8_t> pixels,
                     bool bottomUp) {
  const int w = source.width, h = source.height;
  // Width 5 needs 15 bytes per row, and (15 + 3) & ~3 gives 16.
  const std::size_t stride = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
  const int blocksX = (w + 15) / 16, blocksY = (h + 15) / 16;
  std::vector<double> blockSum(std::size_t(blocksX) * std::size_t(blocksY), 0);
  std::vector<int> blockCount(blockSum.size(), 0);
  double total = 0;
  for (int y = 0; y < h; ++y) {
    // pixels must hold h rows of stride bytes; bottom-up data stores source row y at row h - 1 -
    // y.
    const std::uint8_t* out = pixels.data() + stride * std::size_t(bottomUp ? h - 1 - y : y);
    const std::uint8_t* in = source.row(y);
    for (int x = 0; x < w; ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(int(out[3 * x + c]) - int(in[3 * x + c]));
      total += d;
      std::size_t b = std::size_t(y / 16) * std::size_t(blocksX) + std::size_t(x / 16);
      blockSum[b] += d;
      blockCount[b] += 3;
    }
  }
  PictureError e;
  e.mean = total / (double(w) * h * 3);
  for (std::size_t b = 0; b < blockSum.size(); ++b)
    e.worstBlock = std::max(e.worstBlock, blockSum[b] / blockCount[b]);
  return e;
}

double screenError(const camserver::BgrPicture& source, std::span<const std::uint32_t> screen) {
  // 255 is the largest possible per-byte error.
  if (screen.size() < std::size_t(source.width) * std::size_t(source.height)) return 255;
  // The screen's rows as top-down BGR rows, padded as a decoded picture is.
  const std::size_t stride = (std::size_t(source.width) * 3 + 3) & ~std::size_t(3);
  std::vector<std::uint8_t> pixels(stride * std::size_t(source.height), 0);
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      const std::uint32_t p = screen[std::size_t(y) * std::size_t(source.width) + std::size_t(x)];
      std::uint8_t* bgr = pixels.data() + std::size_t(y) * stride + std::size_t(x) * 3;
      bgr[0] = std::uint8_t(p);
      bgr[1] = std::uint8_t(p >> 8);
      bgr[2] = std::uint8_t(p >> 16);
    }
  return compare(source, pixels, false).mean;
}

}  // namespace testsupport
