// Inter-frame streams decoded into lent pictures: FFmpeg's members leave YCbCr planes that are
// converted only where the picture is seen. The frames and the converted output lie against
// inaccessible pages; pictures kept by the host keep their pixels while later frames decode.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bgra_check.h"
#include "codec_members.h"
#include "guarded_memory.h"
#include "picture_compare.h"
#include "test_formats.h"
#include "tools/camserver/video_encoder.h"

namespace lumora {
namespace {

using camserver::VideoCodec;
using testsupport::GuardedMemory;
using Bytes = std::vector<std::uint8_t>;

struct InterFrameCase {
  std::string name;
  VideoCodec codec;
};

class PlanarPictures
    : public ::testing::TestWithParam<lumora::testing::MemberCase<InterFrameCase>> {
 protected:
  void SetUp() override {
    if (!camserver::canEncode(GetParam().figures.codec)) GTEST_SKIP() << "no encoder";
  }
};

// Every width from 1 to 70 that the encoder takes, a keyframe every 3 frames: each frame,
// against the end or the start of its memory, decodes to planes whose conversion (either row
// order, against either side of an inaccessible page) equals a decompress() of the same frame.
TEST_P(PlanarPictures, EveryWidthConvertsInsideItsBuffersToTheDecompressedPixels) {
  const InterFrameCase& c = GetParam().figures;
  auto codec = GetParam().member->make();
  int widthsTaken = 0;
  for (int w = 1; w <= 70; ++w) {
    // libx264 refuses odd sizes of 4:2:0, and leaks the options it parsed in doing so.
    if (c.codec == VideoCodec::H264 && w % 2) continue;
    const int h = 10;
    for (int outHeight : {h, -h}) {
      SCOPED_TRACE("width " + std::to_string(w) + " height " + std::to_string(outHeight));
      std::string error;
      auto encoder = camserver::VideoEncoder::open({c.codec, w, h, 30, 3}, error);
      if (!encoder) continue;  // encoders of 4:2:0 want even sizes
      if (outHeight > 0) ++widthsTaken;
      const Bytes in(encoder->formatHeader().begin(), encoder->formatHeader().end());
      auto planar = codec->locate(in, lumora::testing::outputFormatFor(in, outHeight));
      auto direct = codec->locate(in, lumora::testing::outputFormatFor(in, outHeight));
      ASSERT_TRUE(planar && direct);
      const std::size_t stride = lumora::paddedRowBytes24(w);
      for (int n = 0; n < 7; ++n) {
        Bytes encoded;
        ASSERT_TRUE(encoder->encode(camserver::testPattern(w, h, n), encoded));
        const auto against = n % 2 ? GuardedMemory::Against::Start : GuardedMemory::Against::End;
        GuardedMemory frame(encoded.size(), against);
        ASSERT_TRUE(frame.valid());
        frame.fill(encoded);
        Bytes expected(stride * h);
        ASSERT_TRUE(direct->decompress(frame.span(), expected)) << "frame " << n;
        lumora::DecodedPicture picture;
        picture.useDib(w, h, outHeight > 0);
        ASSERT_TRUE(planar->decode(frame.span(), picture)) << "frame " << n;
        EXPECT_EQ(picture.layout(), lumora::PictureLayout::Yuv420);
        for (auto side : {GuardedMemory::Against::End, GuardedMemory::Against::Start}) {
          GuardedMemory out(stride * h, side);
          ASSERT_TRUE(out.valid());
          ASSERT_TRUE(picture.toBgr(out.span(), stride, outHeight > 0)) << "frame " << n;
          for (int y = 0; y < h; ++y)
            ASSERT_TRUE(std::equal(out.span().begin() + std::ptrdiff_t(stride) * y,
                                   out.span().begin() + std::ptrdiff_t(stride) * y + w * 3,
                                   expected.begin() + std::ptrdiff_t(stride) * y))
                << "frame " << n << " row " << y;
        }
        lumora::testing::expectBgraLikeBgr(picture, outHeight > 0);
      }
    }
  }
  EXPECT_GE(widthsTaken, 35);
}

// The host may keep pictures while later frames decode (a frame waiting for paint, a
// snapshot): each keeps the picture of its own frame, across keyframes and the frames between.
TEST_P(PlanarPictures, KeptPicturesHoldTheirOwnFrameWhileLaterFramesDecode) {
  const InterFrameCase& c = GetParam().figures;
  const int w = 322, h = 242, frames = 25;
  std::string error;
  auto encoder = camserver::VideoEncoder::open({c.codec, w, h, 30, 10}, error);
  ASSERT_TRUE(encoder) << error;
  const Bytes in(encoder->formatHeader().begin(), encoder->formatHeader().end());
  auto codec = GetParam().member->make();
  auto session = codec->locate(in, lumora::testing::outputFormatFor(in));
  ASSERT_TRUE(session);
  std::vector<lumora::DecodedPicture> kept(frames);
  for (int n = 0; n < frames; ++n) {
    Bytes encoded;
    ASSERT_TRUE(encoder->encode(camserver::testPattern(w, h, n), encoded));
    kept[std::size_t(n)].useDib(w, h, true);
    ASSERT_TRUE(session->decode(encoded, kept[std::size_t(n)])) << "frame " << n;
    EXPECT_EQ(kept[std::size_t(n)].layout(), lumora::PictureLayout::Yuv420);
  }
  const std::size_t stride = lumora::paddedRowBytes24(w);
  for (int n = 0; n < frames; ++n) {
    Bytes pixels(stride * h);
    ASSERT_TRUE(kept[std::size_t(n)].toBgr(pixels, stride, true));
    const auto own = testsupport::compare(camserver::testPattern(w, h, n), pixels, true);
    EXPECT_LT(own.mean, 3.0) << "frame " << n;
    EXPECT_LT(own.worstBlock, 20.0) << "frame " << n;
    if (n > 0) {
      EXPECT_GT(testsupport::compare(camserver::testPattern(w, h, n - 1), pixels, true).worstBlock,
                20.0)
          << "frame " << n;
    }
  }
}

// A stream of one size and the session decoding it, for tests that keep pictures.
struct SizedStream {
  SizedStream(VideoCodec codec, lumora::Codec& member, int w, int h, int keyframeInterval)
      : width(w), height(h) {
    std::string error;
    encoder = camserver::VideoEncoder::open({codec, w, h, 30, keyframeInterval}, error);
    if (!encoder) return;
    const Bytes in(encoder->formatHeader().begin(), encoder->formatHeader().end());
    session = member.locate(in, lumora::testing::outputFormatFor(in));
  }
  bool decodeNext(lumora::DecodedPicture& picture) {
    Bytes encoded;
    if (!encoder->encode(camserver::testPattern(width, height, next++), encoded)) return false;
    picture.useDib(width, height, true);
    return session->decode(encoded, picture);
  }
  int width, height;
  std::int64_t next = 0;
  std::unique_ptr<camserver::VideoEncoder> encoder;
  std::unique_ptr<lumora::CodecSession> session;
};

Bytes bgrOf(const lumora::DecodedPicture& picture) {
  const std::size_t stride = lumora::paddedRowBytes24(picture.width());
  Bytes out(stride * std::size_t(picture.rows()));
  if (!picture.toBgr(out, stride, true)) out.clear();
  return out;
}

// As the host does: pictures replaced before their paint are lent back and decoded into again,
// while others stay held (the newest, the one painted last). The held ones keep exactly the
// pixels they had when decoded, across keyframes and the frames between, and across a change of
// size that ends their session.
TEST_P(PlanarPictures, HeldPicturesKeepTheirPixelsWhileRecycledOnesAndNewSessionsDecode) {
  auto member = GetParam().member->make();
  auto stream = std::make_unique<SizedStream>(GetParam().figures.codec, *member, 96, 64, 4);
  ASSERT_TRUE(stream->session);
  std::vector<std::shared_ptr<lumora::DecodedPicture>> held;
  std::vector<Bytes> heldPixels;
  std::vector<std::shared_ptr<lumora::DecodedPicture>> recycled(2);
  for (auto& p : recycled) p = std::make_shared<lumora::DecodedPicture>();
  for (int n = 0; n < 30; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    if (n % 7 == 3) {  // held by the user interface from here on
      held.push_back(std::make_shared<lumora::DecodedPicture>());
      ASSERT_TRUE(stream->decodeNext(*held.back()));
      heldPixels.push_back(bgrOf(*held.back()));
      ASSERT_FALSE(heldPixels.back().empty());
    } else {
      ASSERT_TRUE(stream->decodeNext(*recycled[std::size_t(n) % 2]));
    }
  }
  // Another size: the old session is closed while its pictures are held.
  stream = std::make_unique<SizedStream>(GetParam().figures.codec, *member, 48, 32, 4);
  ASSERT_TRUE(stream->session);
  for (int n = 0; n < 10; ++n) {
    ASSERT_TRUE(stream->decodeNext(*recycled[std::size_t(n) % 2]));
    EXPECT_EQ(recycled[std::size_t(n) % 2]->width(), 48);
  }
  stream.reset();
  for (std::size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(held[i]->width(), 96);
    EXPECT_EQ(bgrOf(*held[i]), heldPixels[i]) << "held picture " << i;
  }
}

// The user-interface thread converts the picture it paints while the receive thread decodes
// the frames after it: every conversion gives the picture's own pixels.
TEST_P(PlanarPictures, APictureConvertedOnAnotherThreadKeepsItsPixelsWhileLaterFramesDecode) {
  auto member = GetParam().member->make();
  SizedStream stream(GetParam().figures.codec, *member, 160, 120, 5);
  ASSERT_TRUE(stream.session);
  auto painted = std::make_shared<lumora::DecodedPicture>();
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(stream.decodeNext(*painted));
  const Bytes expected = bgrOf(*painted);
  ASSERT_FALSE(expected.empty());
  std::atomic<bool> decoding{true};
  std::atomic<int> conversions{0}, different{0};
  std::thread ui([&] {
    while (decoding.load() || conversions.load() == 0) {
      if (bgrOf(*painted) != expected) ++different;
      ++conversions;
    }
  });
  lumora::DecodedPicture later;
  for (int n = 0; n < 40; ++n) EXPECT_TRUE(stream.decodeNext(later)) << "frame " << n;
  decoding = false;
  ui.join();
  EXPECT_GT(conversions.load(), 0);
  EXPECT_EQ(different.load(), 0);
  EXPECT_EQ(bgrOf(*painted), expected);
}

INSTANTIATE_TEST_SUITE_P(Members, PlanarPictures,
                         ::testing::ValuesIn(lumora::testing::memberCases<InterFrameCase>({
                             {"mpeg4", VideoCodec::Mpeg4},
                             {"h264", VideoCodec::H264},
                         })),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace lumora
