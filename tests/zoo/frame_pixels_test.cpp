// Pixels of a screen-cast frame: every byte order a compositor sends, padded rows, points off the
// frame and buffers shorter than the frame says.
#include "zoo/platform/portal/frame_pixels.h"

#include <gtest/gtest.h>

namespace zoo {
namespace {

// A frame of `width` x `height` whose rows are `stride` bytes apart, padding filled with 0xAB.
Frame makeFrame(int width, int height, int stride, PixelLayout layout) {
  Frame f;
  f.width = width;
  f.height = height;
  f.stride = stride;
  f.layout = layout;
  f.bytes.assign(std::size_t(stride) * std::size_t(height), 0xAB);
  return f;
}

void put(Frame& f, int x, int y, std::array<std::uint8_t, 4> bytes) {
  std::size_t at = std::size_t(y) * std::size_t(f.stride) + std::size_t(x) * 4;
  for (std::size_t i = 0; i < 4; ++i) f.bytes[at + i] = bytes[i];
}

struct LayoutCase {
  PixelLayout layout;
  std::array<std::uint8_t, 4> bytes;  // red 0x11, green 0x22, blue 0x33 in this layout
};

class FramePixelLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FramePixelLayouts, ReadsRedGreenBlueWhateverTheByteOrderAndIgnoresAlpha) {
  const LayoutCase& c = GetParam();
  Frame f = makeFrame(3, 2, 12, c.layout);
  put(f, 2, 1, c.bytes);
  EXPECT_EQ(framePixel(f, 2, 1), makeColor(0x11, 0x22, 0x33));
  // The fourth byte, padding or alpha, takes no part.
  auto other = c.bytes;
  for (auto& b : other)
    if (b != 0x11 && b != 0x22 && b != 0x33) b = 0x00;
  put(f, 2, 1, other);
  EXPECT_EQ(framePixel(f, 2, 1), makeColor(0x11, 0x22, 0x33));
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, FramePixelLayouts,
                         ::testing::Values(LayoutCase{PixelLayout::kBGRX, {0x33, 0x22, 0x11, 0xFF}},
                                           LayoutCase{PixelLayout::kBGRA, {0x33, 0x22, 0x11, 0x80}},
                                           LayoutCase{PixelLayout::kRGBX, {0x11, 0x22, 0x33, 0xFF}},
                                           LayoutCase{PixelLayout::kRGBA, {0x11, 0x22, 0x33, 0x80}},
                                           LayoutCase{PixelLayout::kXRGB, {0xFF, 0x11, 0x22, 0x33}},
                                           LayoutCase{PixelLayout::kARGB, {0x80, 0x11, 0x22, 0x33}},
                                           LayoutCase{PixelLayout::kXBGR, {0xFF, 0x33, 0x22, 0x11}},
                                           LayoutCase{PixelLayout::kABGR,
                                                      {0x80, 0x33, 0x22, 0x11}}));

TEST(FramePixels, RowsAreStrideBytesApartAndThePaddingIsNeverRead) {
  // 5 pixels of 4 bytes in rows of 24: 4 bytes of padding at each row's end.
  Frame f = makeFrame(5, 3, 24, PixelLayout::kBGRX);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      put(f, x, y, {std::uint8_t(10 * y), std::uint8_t(x), std::uint8_t(100 + x + y), 0});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(framePixel(f, x, y), makeColor(100 + x + y, x, 10 * y)) << x << "," << y;
  // Column 5 would be the padding (0xAB bytes): it is off the frame.
  EXPECT_EQ(framePixel(f, 5, 0), kInvalidColor);
}

TEST(FramePixels, PointsOffTheFrameReadAsTheInvalidColour) {
  Frame f = makeFrame(4, 3, 16, PixelLayout::kRGBX);
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1},  {4, 0},       {0, 3},
                                         {4, 3},  {-1, -1}, {1 << 30, 1}, {1, -(1 << 30)}};
  for (auto [x, y] : outside) EXPECT_EQ(framePixel(f, x, y), kInvalidColor) << x << "," << y;
  EXPECT_NE(framePixel(f, 3, 2), kInvalidColor);
  Frame none;
  EXPECT_EQ(framePixel(none, 0, 0), kInvalidColor);
  EXPECT_FALSE(frameIsWhole(none));
}

TEST(FramePixels, ABufferShorterThanTheFrameReadsInvalidBeyondItsEnd) {
  Frame f = makeFrame(4, 3, 16, PixelLayout::kRGBX);
  EXPECT_TRUE(frameIsWhole(f));
  // The last row need not carry its padding.
  f.bytes.resize(16 * 2 + 16);
  EXPECT_TRUE(frameIsWhole(f));
  f.bytes.resize(16 * 2 + 8);  // two pixels of the last row
  EXPECT_FALSE(frameIsWhole(f));
  EXPECT_NE(framePixel(f, 1, 2), kInvalidColor);
  EXPECT_EQ(framePixel(f, 2, 2), kInvalidColor);
  // A stride shorter than a row is no frame at all.
  Frame narrow = makeFrame(4, 3, 12, PixelLayout::kRGBX);
  EXPECT_FALSE(frameIsWhole(narrow));
  EXPECT_EQ(framePixel(narrow, 0, 0), kInvalidColor);
}

}  // namespace
}  // namespace zoo
