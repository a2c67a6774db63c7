// Uncompressed input rows (compression 0) of every supported depth and row order, through every
// codec member that takes them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bgra_check.h"
#include "codec_members.h"
#include "guarded_memory.h"
#include "test_formats.h"
#include "tools/camserver/test_pattern.h"

namespace lumora {
namespace {

// At 161 pixels the input rows are 164 bytes at 8 bits, 324 at 16 and 484 at 24, each a little
// longer than its pixels.
constexpr int kWidth = 161;  // rows of every depth need padding
constexpr int kHeight = 37;

// Bits per row are rounded up to a multiple of 32 and then turned into bytes: 161 pixels at 24
// bits is 3864 bits, (3864 + 31) / 32 = 121, times 4 gives 484.
std::size_t inputRowBytes(int width, int bitCount) {
  return (std::size_t(width) * std::size_t(bitCount) + 31) / 32 * 4;
}

// Fields follow the byte order of a source pixel, so a Bgr can be built straight from three
// consecutive row bytes.
struct Bgr {
  std::uint8_t b, g, r;
};

// The 16-colour palette of the 8-bit case and the index it uses for each pixel.
Bgr paletteColour(int i) {
  // For i from 0 to 15 the first two channels stay within 0..255 without wrapping; only the third
  // needs the modulo.
  return {std::uint8_t(i * 16), std::uint8_t(255 - i * 13), std::uint8_t((i * 97) % 256)};
}
// The index changes every 4 columns and every 3 rows and cycles through all 16 entries, so the
// picture uses the whole palette.
int paletteIndex(int x, int y) {
  return (x / 4 + y / 3) % 16;
}

// One input pixel at (x, y) of the source picture, stored in `bitCount` bits at `to`.
void storePixel(const camserver::BgrPicture& p, int x, int y, int bitCount, std::uint8_t* to) {
  // Source pixels take 3 bytes each, so `s` is the start of pixel x in row y.
  const std::uint8_t* s = p.row(y) + 3 * x;
  switch (bitCount) {
    case 8:
      // The 8-bit case stores the palette index and ignores the source colour; the test expects
      // the palette colour instead.
      to[0] = std::uint8_t(paletteIndex(x, y));
      break;
    case 16: {
      // Each channel keeps its top 5 bits, packed as red, green, blue from high to low and written
      // low byte first. The 3 dropped bits make a decoded channel differ by up to 7, which is why
      // the rgb555 case allows 8.
      std::uint16_t v = std::uint16_t((s[2] >> 3) << 10 | (s[1] >> 3) << 5 | (s[0] >> 3));
      to[0] = std::uint8_t(v);
      to[1] = std::uint8_t(v >> 8);
      break;
    }
    case 24:
      std::memcpy(to, s, 3);
      break;
    case 32:
      std::memcpy(to, s, 3);
      to[3] = 0x5a;  // the unused byte must be ignored
      break;
  }
}

std::vector<std::uint8_t> rawFrame(const camserver::BgrPicture& p, int bitCount, bool bottomUp) {
  const std::size_t rowBytes = inputRowBytes(p.width, bitCount);
  // Frames shorter than 500 bytes are filled out with zeros to 500. The bounds test trims this
  // again so that its frames end at the last row.
  std::vector<std::uint8_t> frame(std::max<std::size_t>(rowBytes * p.height, 500), 0);
  for (int y = 0; y < p.height; ++y) {
    // A bottom-up frame stores picture row y at row height - 1 - y, so the first stored row is the
    // bottom of the picture.
    std::uint8_t* row = frame.data() + rowBytes * std::size_t(bottomUp ? p.height - 1 - y : y);
    // The byte offset of pixel x is x * bitCount / 8: x at 8 bits, 2x at 16, 3x at 24, 4x at 32.
    for (int x = 0; x < p.width; ++x) storePixel(p, x, y, bitCount, row + x * bitCount / 8);
  }
  return frame;
}

struct RawCase {
  const char* name;
  int bitCount;
  bool inputBottomUp;
  bool outputBottomUp;
  int tolerance;  // largest allowed difference of any byte
};

using lumora::testing::CodecMember;

// Each member that takes uncompressed input becomes one test parameter, combined with every
// RawCase below.
const auto kRawMembers = lumora::testing::membersDecoding(camserver::VideoCodec::Raw);

class RawFrames : public ::testing::TestWithParam<std::tuple<const CodecMember*, RawCase>> {};

TEST_P(RawFrames, DecodeToTheSourcePixelsInTheOutputRowOrder) {
  const RawCase& c = std::get<1>(GetParam());
  const auto source = camserver::testPattern(kWidth, kHeight, 5);
  std::vector<std::uint8_t> palette;
  // Only the 8-bit case sends a palette: 16 entries of 4 bytes (blue, green, red, 0) placed after
  // the header.
  if (c.bitCount == 8) {
    for (int i = 0; i < 16; ++i) {
      Bgr e = paletteColour(i);
      palette.insert(palette.end(), {e.b, e.g, e.r, 0});
    }
  }
  // A positive height marks a bottom-up input and a negative one a top-down input; the output
  // height gets its sign in the same way.
  auto in = lumora::testing::headerRecord(kWidth, c.inputBottomUp ? kHeight : -kHeight,
                                          std::uint16_t(c.bitCount), 0, palette);
  auto out = lumora::testing::outputFormatFor(in, c.outputBottomUp ? kHeight : -kHeight);
  auto session = std::get<0>(GetParam())->make()->locate(in, out);
  ASSERT_TRUE(session);

  const std::size_t stride = lumora::paddedRowBytes24(kWidth);
  std::vector<std::uint8_t> pixels(stride * kHeight, 0);
  ASSERT_TRUE(session->decompress(rawFrame(source, c.bitCount, c.inputBottomUp), pixels));
  for (int y = 0; y < kHeight; ++y) {
    // In a bottom-up output, picture row y is found counted from the end of the buffer.
    const std::uint8_t* row = pixels.data() + stride * (c.outputBottomUp ? kHeight - 1 - y : y);
    for (int x = 0; x < kWidth; ++x) {
      Bgr expected{source.row(y)[3 * x], source.row(y)[3 * x + 1], source.row(y)[3 * x + 2]};
      if (c.bitCount == 8) expected = paletteColour(paletteIndex(x, y));
      const std::uint8_t want[3] = {expected.b, expected.g, expected.r};
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_NEAR(row[3 * x + ch], want[ch], c.tolerance)
            << "x " << x << " y " << y << " channel " << ch;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RawFrames,
    ::testing::Combine(::testing::ValuesIn(kRawMembers),
                       ::testing::Values(RawCase{"bgr24_bottom_up", 24, true, true, 0},
                                         RawCase{"bgr24_top_down_in", 24, false, true, 0},
                                         RawCase{"bgr24_top_down_out", 24, true, false, 0},
                                         RawCase{"bgrx32", 32, true, true, 0},
                                         RawCase{"bgrx32_top_down_in", 32, false, true, 0},
                                         RawCase{"rgb555", 16, true, true, 8},
                                         RawCase{"palette8", 8, true, true, 0},
                                         RawCase{"palette8_top_down_out", 8, true, false, 0})),
    [](const auto& info) {
      return std::get<0>(info.param)->name + "_" + std::get<1>(info.param).name;
    });

class RawFramesInput : public ::testing::TestWithParam<const CodecMember*> {
 protected:
  // Each test builds a new codec from its member, so no session state is carried from one test to
  // the next.
  std::unique_ptr<lumora::Codec> codec_ = GetParam()->make();
};

// Each depth, widths 1 to 40, both row orders, and memory placed against an inaccessible page on
// either side: any read or write past the frame or the output faults.
TEST_P(RawFramesInput, NothingIsReadOrWrittenPastTheFrameOrTheOutputForAnyWidth) {
  using testsupport::GuardedMemory;
  auto& codec = codec_;
  for (int bitCount : {8, 16, 24, 32}) {
    for (int width = 1; width <= 40; ++width) {
      for (int height : {5, -5}) {
        for (auto against : {GuardedMemory::Against::End, GuardedMemory::Against::Start}) {
          // Only the first 400 bytes, 100 entries, are sent as the palette. Pattern indices stay
          // below 16, so every index has an entry.
          const std::vector<std::uint8_t> palette(1024, 0x40);
          auto in = lumora::testing::headerRecord(
              width, height, std::uint16_t(bitCount), 0,
              bitCount == 8 ? std::span(palette).first(400) : std::span<const std::uint8_t>());
          // The output gets the opposite sign of the input height, so every call also reverses the
          // row order.
          auto session = codec->locate(in, lumora::testing::outputFormatFor(in, -height));
          ASSERT_TRUE(session);
          // The frame holds exactly its rows, with no padding to 500 bytes behind them.
          auto picture = camserver::testPattern(width, 5, width);
          auto rows = rawFrame(picture, bitCount, height > 0);
          // This cuts away the zero padding to 500 that rawFrame adds for small widths, so the
          // frame is exactly 5 rows long.
          rows.resize(inputRowBytes(width, bitCount) * 5);
          GuardedMemory frame(rows.size(), against);
          GuardedMemory pixels(lumora::testing::outputBytes(width, height), against);
          ASSERT_TRUE(frame.valid() && pixels.valid());
          frame.fill(rows);
          EXPECT_TRUE(session->decompress(frame.span(), pixels.span()))
              << bitCount << " bits, width " << width;
        }
      }
    }
  }
}

TEST_P(RawFramesInput, AFrameShorterThanItsRowsIsRefusedWithoutTouchingTheOutput) {
  auto in = lumora::testing::headerRecord(kWidth, kHeight, 24, 0);
  auto session = codec_->locate(in, lumora::testing::outputFormatFor(in));
  ASSERT_TRUE(session);
  // With 484-byte rows and 37 rows this is 17908 bytes; the short frame has 17907.
  const std::size_t need = inputRowBytes(kWidth, 24) * kHeight;
  std::vector<std::uint8_t> shortFrame(need - 1, 0x11);
  std::vector<std::uint8_t> pixels(lumora::testing::outputBytes(kWidth, kHeight), 0x77);
  EXPECT_FALSE(session->decompress(shortFrame, pixels));
  // Every output byte must still be 0x77: a refused frame writes nothing.
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x77), std::ptrdiff_t(pixels.size()));
  std::vector<std::uint8_t> fullFrame(need, 0x11);
  EXPECT_TRUE(session->decompress(fullFrame, pixels));
  // Every input byte is 0x11, so any byte copied to the output reads 0x11.
  EXPECT_EQ(pixels[0], 0x11);
}

TEST_P(RawFramesInput, AnOutputBufferOfTheWrongSizeIsRefused) {
  auto in = lumora::testing::headerRecord(kWidth, kHeight, 24, 0);
  auto session = codec_->locate(in, lumora::testing::outputFormatFor(in));
  ASSERT_TRUE(session);
  std::vector<std::uint8_t> frame(inputRowBytes(kWidth, 24) * kHeight, 0x11);
  // The unpadded size (width * height * 3) is one of the wrong ones.
  for (std::size_t size :
       {std::size_t(kWidth) * kHeight * 3, lumora::testing::outputBytes(kWidth, kHeight) - 1,
        lumora::testing::outputBytes(kWidth, kHeight) + 1}) {
    std::vector<std::uint8_t> pixels(size, 0x77);
    EXPECT_FALSE(session->decompress(frame, pixels)) << size;
  }
}

// Only indices 0 and 1 have palette entries; indices 2 and 255 must decode to black.
TEST_P(RawFramesInput, PaletteIndicesBeyondTheGivenEntriesShowBlack) {
  const std::vector<std::uint8_t> palette = {10, 20, 30, 0, 40, 50, 60, 0};  // two entries
  auto in = lumora::testing::headerRecord(4, 1, 8, 0, palette);
  auto session = codec_->locate(in, lumora::testing::outputFormatFor(in));
  ASSERT_TRUE(session);
  std::vector<std::uint8_t> frame(500, 0);
  frame[0] = 0;
  frame[1] = 1;
  frame[2] = 2;
  frame[3] = 255;
  std::vector<std::uint8_t> pixels(12, 0x77);
  ASSERT_TRUE(session->decompress(frame, pixels));
  // Index 0 gives 10, 20, 30 and index 1 gives 40, 50, 60; the last two pixels are zeros. Four
  // pixels make a 12-byte row, so there is no padding.
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Members, RawFramesInput, ::testing::ValuesIn(kRawMembers),
                         [](const auto& info) { return info.param->name; });

// Pictures already in the output layout (what the uncompressed member and the 24-bit decoders
// leave) turn into 32-bit pixels for the screen like their 24-bit rows, in either row order.
TEST(DibPictures, ConvertToBgraLikeTheirBgrRowsForEveryWidthAndRowOrder) {
  // Each width from 1 to 70 is run with all four pairs of input and output row order.
  for (int w = 1; w <= 70; ++w)
    for (bool from : {true, false})
      for (bool to : {true, false}) {
        SCOPED_TRACE("width " + std::to_string(w));
        lumora::DecodedPicture picture;
        picture.useDib(w, 5, from);
        for (std::size_t i = 0; i < picture.dib().size(); ++i)
          picture.dib()[i] = std::uint8_t(i * 37 + std::size_t(w));
        lumora::testing::expectBgraLikeBgr(picture, to);
      }
}

}  // namespace
}  // namespace lumora
