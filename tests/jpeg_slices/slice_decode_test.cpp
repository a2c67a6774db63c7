// Frames decoded slice by slice at their restart markers against the one-thread decode of the
// whole frame: the YCbCr planes must be the same byte for byte, for every subsampling, odd
// sizes, intervals that do and do not end at a row's end, and damaged frames, which are decoded
// whole as before.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/decode_threads.h"
#include "lumora/platform/turbojpeg/jpeg_slices.h"
#include "lumora/platform/turbojpeg/turbojpeg_codec.h"
#include "tools/camserver/restart_markers.h"

namespace lumora {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Tj {
  explicit Tj(tjhandle handle) : h(handle) {}
  ~Tj() { tjDestroy(h); }
  Tj(const Tj&) = delete;
  Tj& operator=(const Tj&) = delete;
  tjhandle h;
};

// A camera-like picture: smooth gradients and moving shapes under noise, so that every block
// has coefficients to code.
Bytes cameraPicture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-24, 24);
  Bytes rgb(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      const bool box = (x / 37 + y / 29) % 3 == 0;
      p[0] = std::uint8_t(std::clamp(x * 255 / std::max(1, width) + noise(random), 0, 255));
      p[1] = std::uint8_t(std::clamp(y * 255 / std::max(1, height) + noise(random), 0, 255));
      p[2] = std::uint8_t(std::clamp((box ? 220 : 40) + noise(random), 0, 255));
    }
  return rgb;
}

Bytes encode(int width, int height, int subsampling, int flags = 0) {
  Tj tj(tjInitCompress());
  const Bytes rgb = cameraPicture(width, height, unsigned(width * 31 + height));
  unsigned char* data = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj.h, rgb.data(), width, 0, height, TJPF_RGB, &data, &size, subsampling, 85,
                        flags),
            0)
      << tjGetErrorStr2(tj.h);
  Bytes out(data, data + size);
  tjFree(data);
  return out;
}

Bytes withRestarts(const Bytes& jpeg, camserver::RestartSpacing spacing) {
  Bytes out;
  EXPECT_TRUE(camserver::addRestartMarkers(jpeg, spacing, out));
  return out;
}

struct Planes {
  Bytes bytes;
  std::array<int, 3> strides{};
  std::array<std::size_t, 3> offsets{};
  int count = 3;
};

Planes planesFor(int width, int height, int subsampling) {
  Planes p;
  p.count = subsampling == TJSAMP_GRAY ? 1 : 3;
  std::size_t size = 0;
  for (int i = 0; i < p.count; ++i) {
    p.strides[std::size_t(i)] = tjPlaneWidth(i, width, subsampling);
    p.offsets[std::size_t(i)] = size;
    size +=
        std::size_t(p.strides[std::size_t(i)]) * std::size_t(tjPlaneHeight(i, height, subsampling));
  }
  // Bytes no decode writes show as this value.
  p.bytes.assign(size, 0xa5);
  return p;
}

// The one-thread decode of the whole frame into planes; whether TurboJPEG took it (perhaps with
// a warning), as the codec has always counted it.
bool decodeWhole(const Bytes& frame, int width, int height, Planes& p) {
  Tj tj(tjInitDecompress());
  std::array<unsigned char*, 3> at{};
  for (int i = 0; i < p.count; ++i) at[std::size_t(i)] = p.bytes.data() + p.offsets[std::size_t(i)];
  return tjDecompressToYUVPlanes(tj.h, frame.data(), frame.size(), at.data(), width,
                                 p.strides.data(), height, TJFLAG_LIMITSCANS) == 0 ||
         tjGetErrorCode(tj.h) == TJERR_WARNING;
}

struct SliceCase {
  std::string name;
  int width, height;
  int subsampling;
  camserver::RestartSpacing spacing;
  bool cut;  // whether the frame has restart intervals that start at a row's left edge
};

class SliceFrames : public ::testing::TestWithParam<SliceCase> {};

// Each slice, made a frame of its own and decoded on its own into its rows of the planes,
// leaves the planes of the whole frame: for every number of slices from 2 to 5.
TEST_P(SliceFrames, SlicesDecodedApartGiveThePlanesOfTheWholeFrame) {
  const SliceCase& c = GetParam();
  const Bytes frame = withRestarts(encode(c.width, c.height, c.subsampling), c.spacing);
  Planes whole = planesFor(c.width, c.height, c.subsampling);
  ASSERT_TRUE(decodeWhole(frame, c.width, c.height, whole));
  for (int maxSlices = 2; maxSlices <= 5; ++maxSlices) {
    SCOPED_TRACE("at most " + std::to_string(maxSlices) + " slices");
    auto plan = planJpegSlices(frame, maxSlices);
    ASSERT_EQ(plan.has_value(), c.cut);
    if (!plan) continue;
    ASSERT_GE(plan->slices.size(), 2u);
    ASSERT_LE(plan->slices.size(), std::size_t(maxSlices));
    EXPECT_EQ(plan->slices.front().firstRow, 0);
    EXPECT_EQ(plan->slices.back().firstRow + plan->slices.back().rows, c.height);
    Planes sliced = planesFor(c.width, c.height, c.subsampling);
    Bytes sliceFrame;
    int nextRow = 0;
    for (std::size_t s = 0; s < plan->slices.size(); ++s) {
      const JpegSlice& slice = plan->slices[s];
      EXPECT_EQ(slice.firstRow, nextRow) << "slice " << s;
      nextRow = slice.firstRow + slice.rows;
      buildSliceFrame(frame, *plan, s, sliceFrame);
      Tj tj(tjInitDecompress());
      std::array<unsigned char*, 3> at{};
      for (int i = 0; i < sliced.count; ++i) {
        const int above = slice.firstRow == 0 ? 0 : tjPlaneHeight(i, slice.firstRow, c.subsampling);
        at[std::size_t(i)] = sliced.bytes.data() + sliced.offsets[std::size_t(i)] +
                             std::size_t(above) * std::size_t(sliced.strides[std::size_t(i)]);
      }
      ASSERT_EQ(
          tjDecompressToYUVPlanes(tj.h, sliceFrame.data(), sliceFrame.size(), at.data(), c.width,
                                  sliced.strides.data(), slice.rows, TJFLAG_STOPONWARNING),
          0)
          << "slice " << s << ": " << tjGetErrorStr2(tj.h);
    }
    EXPECT_TRUE(sliced.bytes == whole.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SliceFrames,
    ::testing::Values(SliceCase{"Yuv420OneRow", 320, 240, TJSAMP_420, {1, 0}, true},
                      SliceCase{"Yuv420OddSize", 333, 247, TJSAMP_420, {2, 0}, true},
                      SliceCase{"Yuv422OddSize", 171, 93, TJSAMP_422, {1, 0}, true},
                      SliceCase{"Yuv444OddSize", 97, 61, TJSAMP_444, {3, 0}, true},
                      SliceCase{"Yuv440OddSize", 129, 95, TJSAMP_440, {1, 0}, true},
                      SliceCase{"GrayOddSize", 99, 77, TJSAMP_GRAY, {1, 0}, true},
                      SliceCase{"Yuv411", 160, 64, TJSAMP_411, {1, 0}, true},
                      // 21 MCUs a row in intervals of 7: three to a row.
                      SliceCase{"ThreeIntervalsARow", 333, 247, TJSAMP_420, {0, 7}, true},
                      // 21 MCUs a row in intervals of 9: every third row starts with an interval.
                      SliceCase{"IntervalsAcrossRows", 333, 247, TJSAMP_420, {0, 9}, true},
                      // 21 MCUs a row in intervals of 50: no interval but the first starts a row
                      // within the 16 rows.
                      SliceCase{"NoIntervalStartsARow", 333, 247, TJSAMP_420, {0, 50}, false},
                      // One interval covers the whole frame.
                      SliceCase{"OneInterval", 64, 48, TJSAMP_420, {3, 0}, false},
                      // A frame of one MCU row has no interval that starts a row but the first.
                      SliceCase{"Height1", 301, 1, TJSAMP_444, {0, 5}, false},
                      SliceCase{"Width1", 1, 301, TJSAMP_420, {1, 0}, true}),
    [](const auto& info) { return info.param.name; });

TEST(SliceFramePlan, FramesWithoutRestartMarkersOrOfOtherKindsAreNotCut) {
  EXPECT_FALSE(planJpegSlices(encode(320, 240, TJSAMP_420), 4));
  EXPECT_FALSE(planJpegSlices(encode(320, 240, TJSAMP_420, TJFLAG_PROGRESSIVE), 4));
  Bytes marked = withRestarts(encode(320, 240, TJSAMP_420), {1, 0});
  EXPECT_TRUE(planJpegSlices(marked, 4));
  EXPECT_FALSE(planJpegSlices(marked, 1));
  // Cut short before its end-of-image marker.
  EXPECT_FALSE(planJpegSlices(Bytes(marked.begin(), marked.begin() + marked.size() / 2), 4));
  // A frame header that claims far more rows than the markers in the data.
  auto plan = planJpegSlices(marked, 4);
  ASSERT_TRUE(plan);
  Bytes taller = marked;
  taller[plan->heightFieldAt] = 0x40;  // 16384 rows and more
  EXPECT_FALSE(planJpegSlices(taller, 4));
}

// The codec's pictures, stream format and all: planar frames equal the whole frame's planes;
// frames of other layouts, with restart markers, equal the same frame without them.
struct CodecCase {
  std::string name;
  int width, height;
  int subsampling;
  camserver::RestartSpacing spacing;
};

std::vector<std::uint8_t> mjpegFormat(int width, int height) {
  BitmapInfoHeader h;
  h.biSize = kBitmapInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = fourcc('M', 'J', 'P', 'G');
  std::vector<std::uint8_t> out(kBitmapInfoHeaderSize);
  serializeBitmapInfoHeader(h, out);
  return out;
}

std::vector<std::uint8_t> outputFormat(int width, int height) {
  BitmapInfoHeader h;
  h.biSize = kBitmapInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = std::uint32_t(paddedRowBytes24(width) * std::size_t(height));
  std::vector<std::uint8_t> out(kBitmapInfoHeaderSize);
  serializeBitmapInfoHeader(h, out);
  return out;
}

// The planes of a planar picture, row by row without any padding beyond the plane width.
Bytes planesOf(const DecodedPicture& p, int subsampling) {
  Bytes out;
  for (int i = 0; i < 3; ++i) {
    const int w = tjPlaneWidth(i, p.width(), subsampling),
              h = tjPlaneHeight(i, p.rows(), subsampling);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row =
          p.plane(i) + std::size_t(y) * std::size_t(p.planeStrides()[std::size_t(i)]);
      out.insert(out.end(), row, row + w);
    }
  }
  return out;
}

Bytes planesOf(const Planes& p) {
  return p.bytes;
}

class CodecSlices : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecSlices, PicturesAreThoseOfTheOneThreadDecode) {
  const CodecCase& c = GetParam();
  auto codec = makeTurboJpegCodec();
  auto session = codec->locate(mjpegFormat(c.width, c.height), outputFormat(c.width, c.height));
  ASSERT_TRUE(session);
  const Bytes plain = encode(c.width, c.height, c.subsampling);
  const Bytes marked = withRestarts(plain, c.spacing);
  DecodedPicture picture, reference;
  // Twice: the second frame reuses the picture's bytes and the threads' buffers.
  for (int round = 0; round < 2; ++round) {
    picture.useDib(c.width, c.height, true);
    ASSERT_TRUE(session->decode(marked, picture));
    reference.useDib(c.width, c.height, true);
    ASSERT_TRUE(session->decode(plain, reference));
    ASSERT_EQ(picture.layout(), reference.layout());
    if (picture.isDib()) {
      EXPECT_TRUE(std::ranges::equal(picture.dib(), reference.dib()));
      continue;
    }
    Planes whole = planesFor(c.width, c.height, c.subsampling);
    ASSERT_TRUE(decodeWhole(marked, c.width, c.height, whole));
    EXPECT_TRUE(planesOf(picture, c.subsampling) == planesOf(whole));
    EXPECT_TRUE(planesOf(picture, c.subsampling) == planesOf(reference, c.subsampling));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CodecSlices,
    ::testing::Values(CodecCase{"Yuv420", 640, 480, TJSAMP_420, {1, 0}},
                      CodecCase{"Yuv420OddSize", 723, 405, TJSAMP_420, {2, 0}},
                      CodecCase{"Yuv422OddSize", 601, 333, TJSAMP_422, {1, 0}},
                      CodecCase{"Yuv444OddSize", 517, 311, TJSAMP_444, {0, 13}},
                      CodecCase{"Yuv440", 512, 384, TJSAMP_440, {1, 0}},
                      CodecCase{"Gray", 513, 385, TJSAMP_GRAY, {1, 0}},
                      CodecCase{"IntervalsAcrossRows", 723, 405, TJSAMP_420, {0, 17}}),
    [](const auto& info) { return info.param.name; });

// Screen rows in the test's own memory, as a shell lends them with a picture.
class MemoryRows final : public ScreenRows {
 public:
  MemoryRows(int width, int rows)
      : width_(width), rows_(rows), bytes_(std::size_t(width) * 4 * std::size_t(rows), 0xa5) {}
  int width() const override { return width_; }
  int rows() const override { return rows_; }
  std::size_t stride() const override { return std::size_t(width_) * 4; }
  std::span<std::uint8_t> bytes() override { return bytes_; }

 private:
  int width_, rows_;
  Bytes bytes_;
};

// Sliced frames leave their screen rows filled by the slices' threads, byte for byte the whole
// picture's conversion; frames decoded whole, rows of another size and rows still held by a
// painter are left for the painter.
TEST_P(CodecSlices, SlicesFillTheScreenRowsAsTheWholePicturesConversion) {
  const CodecCase& c = GetParam();
  ::setenv(kDecodeThreadsVariable, "3", 1);  // slices on any machine
  auto codec = makeTurboJpegCodec();
  ::unsetenv(kDecodeThreadsVariable);
  auto session = codec->locate(mjpegFormat(c.width, c.height), outputFormat(c.width, c.height));
  ASSERT_TRUE(session);
  const Bytes plain = encode(c.width, c.height, c.subsampling);
  const Bytes marked = withRestarts(plain, c.spacing);
  DecodedPicture picture;
  picture.setScreenRows(std::make_shared<MemoryRows>(c.width, c.height));
  ScreenRows* rows = picture.screenRows().get();
  const bool planar =
      c.subsampling == TJSAMP_420 || c.subsampling == TJSAMP_422 || c.subsampling == TJSAMP_444;
  // Twice: the second frame writes the same rows again.
  for (int round = 0; round < 2; ++round) {
    picture.useDib(c.width, c.height, true);
    ASSERT_TRUE(session->decode(marked, picture));
    ASSERT_EQ(picture.screenRowsFilled(), planar);
    if (!planar) continue;
    Bytes whole(rows->bytes().size());
    ASSERT_TRUE(picture.toBgra(whole, rows->stride(), false));
    EXPECT_TRUE(std::ranges::equal(rows->bytes(), whole));
  }
  // Without restart markers the frame is decoded whole: the painter converts it.
  picture.useDib(c.width, c.height, true);
  ASSERT_TRUE(session->decode(plain, picture));
  EXPECT_FALSE(picture.screenRowsFilled());
  if (!planar) return;
  // Rows a painter still shows are not written.
  std::shared_ptr<ScreenRows> painter = picture.screenRows();
  const Bytes shown(rows->bytes().begin(), rows->bytes().end());
  picture.useDib(c.width, c.height, true);
  ASSERT_TRUE(session->decode(marked, picture));
  EXPECT_FALSE(picture.screenRowsFilled());
  EXPECT_TRUE(std::ranges::equal(painter->bytes(), shown));
  // Rows of another size are not written.
  picture.setScreenRows(std::make_shared<MemoryRows>(c.width - 1, c.height));
  painter.reset();
  picture.useDib(c.width, c.height, true);
  ASSERT_TRUE(session->decode(marked, picture));
  EXPECT_FALSE(picture.screenRowsFilled());
}

// Damage in one slice: the codec gives what the one-thread decode of the whole frame gives.
struct DamageCase {
  std::string name;
  void (*damage)(Bytes& frame, const JpegSlicePlan& plan);
};

class DamagedSlices : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedSlices, TheFrameIsDecodedWholeAsBefore) {
  const int w = 723, h = 405;
  Bytes frame = withRestarts(encode(w, h, TJSAMP_420), {1, 0});
  auto plan = planJpegSlices(frame, 4);
  ASSERT_TRUE(plan);
  GetParam().damage(frame, *plan);
  auto codec = makeTurboJpegCodec();
  auto session = codec->locate(mjpegFormat(w, h), outputFormat(w, h));
  ASSERT_TRUE(session);
  Planes whole = planesFor(w, h, TJSAMP_420);
  const bool wholeTaken = decodeWhole(frame, w, h, whole);
  DecodedPicture picture;
  picture.setScreenRows(std::make_shared<MemoryRows>(w, h));
  picture.useDib(w, h, true);
  ASSERT_EQ(session->decode(frame, picture), wholeTaken);
  if (wholeTaken) {
    EXPECT_TRUE(planesOf(picture, TJSAMP_420) == planesOf(whole));
  }
  // Rows filled by slices that all decoded are the picture's conversion.
  if (picture.screenRowsFilled()) {
    Bytes converted(picture.screenRows()->bytes().size());
    ASSERT_TRUE(picture.toBgra(converted, picture.screenRows()->stride(), false));
    EXPECT_TRUE(std::ranges::equal(picture.screenRows()->bytes(), converted));
  }
  // The next good frame decodes as usual.
  const Bytes good = withRestarts(encode(w, h, TJSAMP_420), {1, 0});
  Planes goodWhole = planesFor(w, h, TJSAMP_420);
  ASSERT_TRUE(decodeWhole(good, w, h, goodWhole));
  picture.useDib(w, h, true);
  ASSERT_TRUE(session->decode(good, picture));
  EXPECT_TRUE(planesOf(picture, TJSAMP_420) == planesOf(goodWhole));
}

// The middle of the second slice's data.
std::size_t middleOfSecondSlice(const JpegSlicePlan& plan) {
  return (plan.slices[1].dataBegin + plan.slices[1].dataEnd) / 2;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedSlices,
    ::testing::Values(DamageCase{"GarbledBytes",
                                 [](Bytes& f, const JpegSlicePlan& plan) {
                                   const std::size_t at = middleOfSecondSlice(plan);
                                   for (std::size_t i = at; i < at + 64; ++i)
                                     f[i] = std::uint8_t(i * 37 % 251);
                                 }},
                      DamageCase{"BytesCutOut",
                                 [](Bytes& f, const JpegSlicePlan& plan) {
                                   const auto at = std::ptrdiff_t(middleOfSecondSlice(plan));
                                   f.erase(f.begin() + at, f.begin() + at + 40);
                                 }},
                      DamageCase{"MarkerRenumbered",
                                 [](Bytes& f, const JpegSlicePlan& plan) {
                                   const std::size_t marker = plan.slices[1].dataBegin - 1;
                                   f[marker] = std::uint8_t(0xd0 + (f[marker] - 0xd0 + 3) % 8);
                                 }},
                      DamageCase{"MarkerLost",
                                 [](Bytes& f, const JpegSlicePlan& plan) {
                                   const auto at = std::ptrdiff_t(plan.slices[1].dataBegin - 2);
                                   f.erase(f.begin() + at, f.begin() + at + 2);
                                 }},
                      DamageCase{"EndOfImageInASlice",
                                 [](Bytes& f, const JpegSlicePlan& plan) {
                                   const std::size_t at = middleOfSecondSlice(plan);
                                   f[at] = 0xff;
                                   f[at + 1] = 0xd9;
                                 }},
                      DamageCase{"CutShort",
                                 [](Bytes& f, const JpegSlicePlan& plan) {
                                   f.resize(middleOfSecondSlice(plan));
                                 }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumora
