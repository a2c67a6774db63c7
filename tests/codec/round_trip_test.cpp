// Streams from camserver's encoders decode, frame after frame, to the pictures that were
// encoded, through every codec member that takes them; the frame and the output lie against
// inaccessible pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec_members.h"
#include "guarded_memory.h"
#include "picture_compare.h"
#include "test_formats.h"
#include "tools/camserver/video_encoder.h"

namespace lumora {
namespace {

using camserver::VideoCodec;

struct RoundTripCase {
  const char* name;
  VideoCodec codec;
  int width, height;
  double maxMeanError;   // per byte, over the whole picture
  double maxBlockError;  // per byte, over the worst 16 x 16 block
};

using testsupport::GuardedMemory;

class RoundTrip : public ::testing::TestWithParam<lumora::testing::MemberCase<RoundTripCase>> {};

TEST_P(RoundTrip, EveryFrameDecodesToItsSourcePicture) {
  const RoundTripCase& c = GetParam().figures;
  if (!camserver::canEncode(c.codec)) GTEST_SKIP() << "no encoder for " << c.name;
  std::string error;
  // A keyframe every 10 frames, so that the run crosses several groups of pictures.
  auto encoder = camserver::VideoEncoder::open({c.codec, c.width, c.height, 30, 10}, error);
  ASSERT_TRUE(encoder) << error;
  auto in =
      std::vector<std::uint8_t>(encoder->formatHeader().begin(), encoder->formatHeader().end());
  auto out = lumora::testing::outputFormatFor(in);
  auto codec = GetParam().member->make();
  auto session = codec->locate(in, out);
  ASSERT_TRUE(session);

  const std::size_t size = lumora::testing::outputBytes(c.width, c.height);
  camserver::BgrPicture source;
  for (int n = 0; n < 25; ++n) {
    camserver::drawTestPattern(source, c.width, c.height, n);
    std::vector<std::uint8_t> encoded;
    ASSERT_TRUE(encoder->encode(source, encoded));
    // Against the end of the memory on even frames, against its start on odd ones.
    const auto against = n % 2 ? GuardedMemory::Against::Start : GuardedMemory::Against::End;
    GuardedMemory frame(encoded.size(), against), guardedPixels(size, against);
    ASSERT_TRUE(frame.valid() && guardedPixels.valid());
    frame.fill(encoded);
    std::span<std::uint8_t> pixels = guardedPixels.span();
    ASSERT_TRUE(session->decompress(frame.span(), pixels)) << "frame " << n;
    auto e = testsupport::compare(source, pixels, true);
    EXPECT_LT(e.mean, c.maxMeanError) << "frame " << n;
    EXPECT_LT(e.worstBlock, c.maxBlockError) << "frame " << n;
    if (n > 0) {
      // The neighbouring picture must not pass as this one: the test sees stale output.
      auto previous = camserver::testPattern(c.width, c.height, n - 1);
      EXPECT_GT(testsupport::compare(previous, pixels, true).worstBlock, c.maxBlockError)
          << "frame " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Members, RoundTrip,
                         ::testing::ValuesIn(lumora::testing::memberCases<RoundTripCase>({
                             {"mjpeg", VideoCodec::Mjpeg, 640, 480, 3.0, 20.0},
                             {"mjpeg_width_322", VideoCodec::Mjpeg, 322, 242, 3.0, 20.0},
                             {"mpeg4", VideoCodec::Mpeg4, 322, 242, 3.0, 20.0},
                             {"h264", VideoCodec::H264, 322, 242, 3.0, 20.0},
                             {"raw", VideoCodec::Raw, 322, 242, 0.0001, 0.0001},
                         })),
                         [](const auto& info) { return info.param.name(); });

// The members that decode MJPEG, for the layout cases below.
class RoundTripLayout : public ::testing::TestWithParam<const lumora::testing::CodecMember*> {};

TEST_P(RoundTripLayout, TopOfThePictureIsTheEndOfABottomUpBuffer) {
  const int w = 322, h = 242;
  std::string error;
  auto encoder = camserver::VideoEncoder::open({VideoCodec::Mjpeg, w, h, 30, 30}, error);
  ASSERT_TRUE(encoder) << error;
  std::vector<std::uint8_t> in(encoder->formatHeader().begin(), encoder->formatHeader().end());
  auto source = camserver::testPattern(w, h, 7);
  std::vector<std::uint8_t> frame;
  ASSERT_TRUE(encoder->encode(source, frame));

  auto codec = GetParam()->make();
  auto bottomUp = codec->locate(in, lumora::testing::outputFormatFor(in));
  auto topDown = codec->locate(in, lumora::testing::outputFormatFor(in, -h));
  ASSERT_TRUE(bottomUp && topDown);
  const std::size_t stride = lumora::paddedRowBytes24(w);
  ASSERT_EQ(stride, 968u);  // 966 bytes of pixels and 2 of padding
  std::vector<std::uint8_t> up(stride * h), down(stride * h);
  ASSERT_TRUE(bottomUp->decompress(frame, up));
  ASSERT_TRUE(topDown->decompress(frame, down));

  // Row 2 of the picture crosses the white bar on the left and the blue bar on the right.
  const std::uint8_t* rowInUp = up.data() + stride * (h - 1 - 2);
  const std::uint8_t* rowInDown = down.data() + stride * 2;
  for (const std::uint8_t* row : {rowInUp, rowInDown}) {
    EXPECT_NEAR(row[3 * 10 + 0], 235, 12);  // white: blue, green, red all high
    EXPECT_NEAR(row[3 * 10 + 2], 235, 12);
    EXPECT_NEAR(row[3 * (w - 10) + 0], 235, 12);  // blue
    EXPECT_NEAR(row[3 * (w - 10) + 2], 16, 12);
  }
  // The same picture in both orders: each row of one is the mirrored row of the other.
  for (int y = 0; y < h; ++y)
    ASSERT_EQ(0, std::memcmp(up.data() + stride * (h - 1 - y), down.data() + stride * y, w * 3))
        << "row " << y;
}

TEST_P(RoundTripLayout, WritesNothingOutsideTheBufferForAnyWidth) {
  auto codec = GetParam()->make();
  for (int w = 1; w <= 70; ++w) {
    for (int h : {9, -9}) {
      std::string error;
      auto encoder = camserver::VideoEncoder::open({VideoCodec::Mjpeg, w, 9, 30, 30}, error);
      ASSERT_TRUE(encoder) << error;
      std::vector<std::uint8_t> in(encoder->formatHeader().begin(), encoder->formatHeader().end());
      auto session = codec->locate(in, lumora::testing::outputFormatFor(in, h));
      ASSERT_TRUE(session) << "width " << w;
      std::vector<std::uint8_t> frame;
      ASSERT_TRUE(encoder->encode(camserver::testPattern(w, 9, 3), frame));
      // The output against an inaccessible page on either side.
      for (auto against :
           {testsupport::GuardedMemory::Against::Start, testsupport::GuardedMemory::Against::End}) {
        testsupport::GuardedMemory guarded(lumora::testing::outputBytes(w, h), against);
        ASSERT_TRUE(guarded.valid());
        EXPECT_TRUE(session->decompress(frame, guarded.span())) << "width " << w;
      }
      // Guard bytes on both sides of the exact buffer.
      const std::size_t size = lumora::testing::outputBytes(w, h), guard = 256;
      std::vector<std::uint8_t> memory(size + 2 * guard, 0xa5);
      std::span<std::uint8_t> pixels(memory.data() + guard, size);
      ASSERT_TRUE(session->decompress(frame, pixels)) << "width " << w;
      for (std::size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(memory[i], 0xa5) << "width " << w << " height " << h;
        ASSERT_EQ(memory[guard + size + i], 0xa5) << "width " << w << " height " << h;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Members, RoundTripLayout,
                         ::testing::ValuesIn(lumora::testing::membersDecoding(VideoCodec::Mjpeg)),
                         [](const auto& info) { return info.param->name; });

}  // namespace
}  // namespace lumora
