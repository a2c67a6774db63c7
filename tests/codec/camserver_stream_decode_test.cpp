// The viewer's path end to end: records from the real camserver on a socket, a session located
// for each format header, every frame decoded and compared with the picture camserver drew;
// for every codec member that takes the stream, through decompress() and through decode(). Frames
// and output lie against inaccessible pages.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "codec_members.h"
#include "guarded_memory.h"
#include "picture_compare.h"
#include "stream_client.h"
#include "test_formats.h"
#include "tools/camserver/video_encoder.h"

using namespace std::chrono_literals;

namespace lumora {
namespace {

struct StreamCase {
  std::string name;
  camserver::VideoCodec codec;
  double maxMeanError;
};

class CamServerStreamDecode
    : public ::testing::TestWithParam<lumora::testing::MemberCase<StreamCase>> {};

TEST_P(CamServerStreamDecode, EveryFrameShowsItsPictureAcrossAResize) {
  using testsupport::GuardedMemory;
  const StreamCase& c = GetParam().figures;
  if (!camserver::canEncode(c.codec)) GTEST_SKIP() << "no encoder for " << c.name;
  testsupport::ChildProcess server({CAMSERVER_BINARY, "--port", "0", "--no-files", "--codec",
                                    c.name, "--size", "322x242", "--rate", "max", "--frames", "16",
                                    "--resize-after", "8", "240x180"});
  ASSERT_TRUE(server.waitForOutput("listening on ", 10s)) << server.stderrText();
  camserver::testing::StreamClient viewer(
      camserver::testing::portFromLine(server.stdoutText(), "listening on "));
  ASSERT_TRUE(viewer.connected());

  auto codec = GetParam().member->make();
  std::unique_ptr<lumora::CodecSession> session;
  int width = 0, height = 0, frameNumber = 0, headers = 0;
  lumora::DecodedPicture picture;  // lent again for every odd frame, as the video control does
  while (auto record = viewer.readRecord()) {
    if (record->size() < 500) {
      auto h = lumora::parseBitmapInfoHeader(*record);
      ASSERT_TRUE(h);
      width = h->biWidth;
      height = h->biHeight;
      session = codec->locate(*record, lumora::testing::outputFormatFor(*record));
      ASSERT_TRUE(session) << "header " << headers;
      ++headers;
      continue;
    }
    ASSERT_TRUE(session) << "a frame before any header";
    const auto against =
        frameNumber % 2 ? GuardedMemory::Against::Start : GuardedMemory::Against::End;
    GuardedMemory frame(record->size(), against);
    GuardedMemory guardedPixels(lumora::testing::outputBytes(width, height), against);
    ASSERT_TRUE(frame.valid() && guardedPixels.valid());
    frame.fill(*record);
    std::span<std::uint8_t> pixels = guardedPixels.span();
    if (frameNumber % 2 == 0) {
      ASSERT_TRUE(session->decompress(frame.span(), pixels)) << "frame " << frameNumber;
    } else {
      // Odd frames as the viewer takes them: decoded into a lent picture (planes or the output
      // layout), converted where they are seen.
      picture.useDib(width, height, true);
      ASSERT_TRUE(session->decode(frame.span(), picture)) << "frame " << frameNumber;
      ASSERT_TRUE(picture.toBgr(pixels, lumora::paddedRowBytes24(width), true))
          << "frame " << frameNumber;
    }
    auto own =
        testsupport::compare(camserver::testPattern(width, height, frameNumber), pixels, true);
    EXPECT_LT(own.mean, c.maxMeanError) << "frame " << frameNumber;
    if (frameNumber > 0) {
      auto previous = testsupport::compare(camserver::testPattern(width, height, frameNumber - 1),
                                           pixels, true);
      EXPECT_LT(own.worstBlock, previous.worstBlock) << "frame " << frameNumber;
    }
    ++frameNumber;
  }
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(frameNumber, 16);
  EXPECT_EQ(width, 240);
}

INSTANTIATE_TEST_SUITE_P(Members, CamServerStreamDecode,
                         ::testing::ValuesIn(lumora::testing::memberCases<StreamCase>({
                             {"mjpeg", camserver::VideoCodec::Mjpeg, 3.0},
                             {"mpeg4", camserver::VideoCodec::Mpeg4, 4.0},
                             {"h264", camserver::VideoCodec::H264, 8.0},
                             {"raw", camserver::VideoCodec::Raw, 0.0001},
                         })),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace lumora
