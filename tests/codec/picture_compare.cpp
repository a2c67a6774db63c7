/*
 * Compares a decoded output buffer of padded BGR rows with its source picture, giving the mean
 * absolute error per byte and the worst such mean over any 16 x 16 block.
 */
#include "picture_compare.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "lumora/core/bitmap_info_header.h"

namespace codectest {

PictureError compare(const camserver::BgrPicture& source, std::span<const std::uint8_t> pixels,
                     bool bottomUp) {
  const int w = source.width, h = source.height;
  const std::size_t stride = lumora::paddedRowBytes24(w);
  // Blocks round up, so a width of 70 gives 5 block columns, the last only 6 pixels wide.
  const int blocksX = (w + 15) / 16, blocksY = (h + 15) / 16;
  std::vector<double> blockSum(std::size_t(blocksX) * std::size_t(blocksY), 0);
  std::vector<int> blockCount(blockSum.size(), 0);
  double total = 0;
  for (int y = 0; y < h; ++y) {
    // Bottom-up, source row 0 is read from the last output row.
    const std::uint8_t* out = pixels.data() + stride * std::size_t(bottomUp ? h - 1 - y : y);
    const std::uint8_t* in = source.row(y);
    for (int x = 0; x < w; ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(int(out[3 * x + c]) - int(in[3 * x + c]));
      total += d;
      std::size_t b = std::size_t(y / 16) * std::size_t(blocksX) + std::size_t(x / 16);
      blockSum[b] += d;
      // Counting bytes rather than pixels makes each block's average, partial ones included, a
      // per-byte mean like mean.
      blockCount[b] += 3;
    }
  }
  PictureError e;
  e.mean = total / (double(w) * h * 3);
  for (std::size_t b = 0; b < blockSum.size(); ++b)
    e.worstBlock = std::max(e.worstBlock, blockSum[b] / blockCount[b]);
  return e;
}

}  // namespace codectest
