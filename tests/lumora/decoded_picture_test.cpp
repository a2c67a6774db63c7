#include "lumora/core/decoded_picture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes each pixel's B, G, R as the picture's Y, Cb and Cr samples under it, so that a test
// sees which planes the converter was given.
class SampleConverter final : public PictureConverter {
 public:
  bool toBgr(const DecodedPicture& p, std::span<std::uint8_t> out, std::size_t stride,
             bool bottomUp) const override {
    return write(p, out, stride, bottomUp, 3);
  }
  bool toBgra(const DecodedPicture& p, std::span<std::uint8_t> out, std::size_t stride,
              bool bottomUp) const override {
    return write(p, out, stride, bottomUp, 4);
  }

 private:
  static bool write(const DecodedPicture& p, std::span<std::uint8_t> out, std::size_t stride,
                    bool bottomUp, int bytesPerPixel) {
    const bool half = p.layout() != PictureLayout::Yuv444;
    const bool halfRows = p.layout() == PictureLayout::Yuv420;
    for (int y = 0; y < p.rows(); ++y)
      for (int x = 0; x < p.width(); ++x) {
        std::uint8_t* o = out.data() + std::size_t(bottomUp ? p.rows() - 1 - y : y) * stride +
                          std::size_t(x * bytesPerPixel);
        const int cx = half ? x / 2 : x, cy = halfRows ? y / 2 : y;
        o[0] = p.plane(0)[y * p.planeStrides()[0] + x];
        o[1] = p.plane(1)[cy * p.planeStrides()[1] + cx];
        o[2] = p.plane(2)[cy * p.planeStrides()[2] + cx];
        if (bytesPerPixel == 4) o[3] = 0xFF;
      }
    return true;
  }
};

const SampleConverter kConverter;

PlaneFormat format420(int width, int rows) {
  const int chroma = (width + 1) / 2;
  return {PictureLayout::Yuv420, width, rows, {width, chroma, chroma}, true, &kConverter};
}

TEST(DecodedPicture, ANewPictureIsAnEmptyDib) {
  DecodedPicture p;
  EXPECT_TRUE(p.isDib());
  EXPECT_EQ(p.width(), 0);
  EXPECT_EQ(p.rows(), 0);
  EXPECT_TRUE(p.dib().empty());
  EXPECT_EQ(p.plane(0), nullptr);
  Bytes out(12);
  EXPECT_FALSE(p.toBgr(out, 12, true));
}

TEST(DecodedPicture, ADibHoldsExactlyItsPaddedRows) {
  struct Case {
    int width, rows;
    std::size_t bytes;
  };
  const Case cases[] = {{1, 1, 4}, {3, 2, 2 * 12}, {4, 3, 3 * 12}, {5, 7, 7 * 16}, {0, 5, 0}};
  DecodedPicture p;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.rows);
    p.useDib(c.width, c.rows, c.rows % 2 == 0);
    EXPECT_EQ(p.dib().size(), c.bytes);
    EXPECT_EQ(p.bottomUp(), c.rows % 2 == 0);
    EXPECT_EQ(p.width(), c.width);
  }
}

// Rows come out in the asked order whatever order the Dib holds them in.
TEST(DecodedPicture, ADibConvertsBetweenRowOrders) {
  for (bool from : {true, false})
    for (bool to : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "from bottom-up " << from << ", to " << to);
      DecodedPicture p;
      p.useDib(2, 3, from);
      for (std::size_t row = 0; row < 3; ++row)  // memory row r holds r
        std::fill_n(p.dib().begin() + std::ptrdiff_t(row * 8), 8, std::uint8_t(row));
      Bytes out(3 * 8, 0xEE);
      ASSERT_TRUE(p.toBgr(out, 8, to));
      const std::uint8_t topRow = from ? 2 : 0;
      const std::size_t topAt = to ? 2 : 0;
      EXPECT_EQ(out[topAt * 8], topRow);
      EXPECT_EQ(out[topAt * 8 + 5], topRow);
      EXPECT_EQ(out[topAt * 8 + 6], 0xEE) << "padding is left alone";
      Bytes bgra(3 * 8);
      ASSERT_TRUE(p.toBgra(bgra, 8, to));
      EXPECT_EQ(bgra[topAt * 8], topRow);
      EXPECT_EQ(bgra[topAt * 8 + 3], 0xFF);
      Bytes small(3 * 8 - 1);
      EXPECT_FALSE(p.toBgr(small, 8, to)) << "output too small";
      EXPECT_FALSE(p.toBgra(bgra, 7, to)) << "stride below width * 4";
    }
}

// Planes in the picture's own bytes lie inside them, are top-down, convert through the
// converter, and a Dib of the same size afterwards needs no new bytes.
TEST(DecodedPicture, OwnPlanesLieInItsBytesAndSwitchBackToADib) {
  DecodedPicture p;
  p.useDib(5, 3, true);
  const std::size_t dibBytes = p.dib().size();
  const std::uint8_t* dibStart = p.dib().data();
  const PlaneFormat f = format420(5, 3);  // Y 5 x 3, Cb and Cr 3 x 2 each
  ASSERT_TRUE(p.usePlanes(f, {0, 15, 21}));
  EXPECT_FALSE(p.isDib());
  EXPECT_FALSE(p.bottomUp()) << "planes are top-down";
  EXPECT_TRUE(p.dib().empty());
  EXPECT_EQ(p.plane(0), dibStart) << "the planes reuse the Dib's bytes";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(p.writablePlane(i), p.plane(i));
  std::fill_n(p.writablePlane(0), 15, std::uint8_t(10));
  std::fill_n(p.writablePlane(1), 6, std::uint8_t(20));
  std::fill_n(p.writablePlane(2), 6, std::uint8_t(30));
  p.writablePlane(0)[4] = 11;  // top row, last pixel
  p.writablePlane(1)[2] = 21;  // Cb of the last pixels of rows 0 and 1
  Bytes out(3 * 16);
  ASSERT_TRUE(p.toBgr(out, 16, true));
  const std::uint8_t* topLast = out.data() + 2 * 16 + 4 * 3;  // bottom-up: the top row is last
  EXPECT_EQ(topLast[0], 11);
  EXPECT_EQ(topLast[1], 21);
  EXPECT_EQ(topLast[2], 30);

  // Planes larger than the Dib grow the bytes.
  DecodedPicture q;
  q.useDib(1, 1, true);
  ASSERT_TRUE(q.usePlanes(f, {0, 15, 21}));
  q.writablePlane(2)[5] = 7;  // the last sample of the last plane
  EXPECT_EQ(q.plane(2)[5], 7);

  p.useDib(5, 3, false);
  EXPECT_TRUE(p.isDib());
  EXPECT_EQ(p.dib().size(), dibBytes);
  EXPECT_EQ(p.dib().data(), dibStart);
  EXPECT_EQ(p.plane(0), nullptr);
  EXPECT_EQ(p.writablePlane(0), nullptr);
}

// Shared planes stay alive as long as the picture holds them and no longer.
TEST(DecodedPicture, SharedPlanesLiveAsLongAsThePictureHoldsThem) {
  auto memory = std::make_shared<Bytes>(15 + 6 + 6, std::uint8_t(9));
  std::weak_ptr<Bytes> watch = memory;
  const std::uint8_t* base = memory->data();
  DecodedPicture p;
  ASSERT_TRUE(p.usePlanes(format420(5, 3), memory, {base, base + 15, base + 21}));
  memory.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(p.plane(1), base + 15);
  EXPECT_EQ(p.writablePlane(0), nullptr) << "a decoder's own frame is never written";
  Bytes out(3 * 16);
  ASSERT_TRUE(p.toBgr(out, 16, false));
  EXPECT_EQ(out[0], 9);
  ASSERT_TRUE(p.usePlanes(format420(5, 3), {0, 15, 21}));
  EXPECT_TRUE(watch.expired()) << "own planes let go of shared ones";
  ASSERT_TRUE(p.usePlanes(format420(5, 3), std::make_shared<Bytes>(27), {base, base, base}));
  p.useDib(5, 3, true);
  EXPECT_EQ(p.plane(0), nullptr);
}

// A planar format that would break a layout's rules is refused and leaves the picture as it was.
TEST(DecodedPicture, PlanesThatBreakTheRulesAreRefused) {
  auto owner = std::make_shared<Bytes>(64);
  const std::uint8_t* at = owner->data();
  struct Case {
    const char* name;
    PlaneFormat format;
    bool nullOwner;
    bool nullPlane;
  };
  PlaneFormat dib = format420(5, 3);
  dib.layout = PictureLayout::Dib;
  PlaneFormat noConverter = format420(5, 3);
  noConverter.converter = nullptr;
  PlaneFormat narrowLuma = format420(5, 3);
  narrowLuma.stride[0] = 4;
  PlaneFormat narrowChroma = format420(5, 3);
  narrowChroma.stride[2] = 2;
  PlaneFormat narrow444 = format420(5, 3);
  narrow444.layout = PictureLayout::Yuv444;  // chroma of full width: 3 is too narrow
  PlaneFormat empty = format420(0, 3);
  const Case cases[] = {
      {"the Dib layout", dib, false, false},
      {"no converter", noConverter, false, false},
      {"luma stride below the width", narrowLuma, false, false},
      {"chroma stride below half the width", narrowChroma, false, false},
      {"4:4:4 chroma of half width", narrow444, false, false},
      {"no pixels", empty, false, false},
      {"no owner", format420(5, 3), true, false},
      {"a missing plane", format420(5, 3), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture p;
    p.useDib(2, 2, false);
    if (!c.nullOwner && !c.nullPlane) {
      EXPECT_FALSE(p.usePlanes(c.format, {0, 15, 21}));
    }
    EXPECT_FALSE(
        p.usePlanes(c.format, c.nullOwner ? nullptr : owner, {at, c.nullPlane ? nullptr : at, at}));
    EXPECT_TRUE(p.isDib());
    EXPECT_EQ(p.width(), 2);
    EXPECT_EQ(p.dib().size(), 2u * 8);
    EXPECT_FALSE(p.bottomUp());
  }
}

}  // namespace
}  // namespace lumora
