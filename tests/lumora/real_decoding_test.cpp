// Streams of the real camserver decoded by the codec chain through the receive thread: every
// frame must come out as the picture that was encoded, in order, within the codec's tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "child_process.h"
#include "fakes.h"
#include "loopback_server.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/receive_thread.h"
#include "lumora/platform/linux/linux_codec_chain.h"
#include "lumora/platform/posix/tcp_network.h"
#include "picture_compare.h"
#include "tools/camserver/test_pattern.h"
#include "tools/camserver/video_encoder.h"

namespace lumora {
namespace {

using namespace lumora::testing;

using namespace std::chrono_literals;

// Mean absolute difference per byte between a presented frame (rows in bitmap order) and a
// top-down source picture; a frame of another size differs entirely.
double meanDifference(const PresentedFrame& frame, const camserver::BgrPicture& source) {
  if (frame.width != source.width || std::abs(frame.height) != source.height ||
      frame.pixels.size() < lumora::paddedRowBytes24(source.width) * std::size_t(source.height))
    return 255;
  return testsupport::compare(source, frame.pixels, frame.height > 0).mean;
}

struct Stream {
  std::string codec;
  int width, height;
};

// camserver on a free port with these options; the port it prints, or 0.
int startCamserver(std::unique_ptr<testsupport::ChildProcess>& server,
                   std::vector<std::string> options) {
  options.insert(options.begin(), {CAMSERVER_BINARY, "--no-files", "--port", "0"});
  server = std::make_unique<testsupport::ChildProcess>(options);
  if (!server->waitForOutput("listening on", 10s)) return 0;
  const std::string out = server->stdoutText();
  return std::atoi(out.c_str() + out.find("listening on ") + 13);
}

// The receive thread with the real codec chain and recording fakes for everything else.
struct ViewerWithRealCodec {
  EventLog log;
  RecordingTrace trace{log};
  FakeHost host{log};
  FakeSnapshotWriter writer{log};
  std::atomic<bool> snapshotRequested{false};
  lumora::TcpNetwork network;
  std::unique_ptr<lumora::Codec> codec = lumora::makeCodecChain();

  void run(int port) {
    lumora::ReceiveEnvironment env{"127.0.0.1", std::uint16_t(port), network, host, trace, *codec,
                                   writer,      snapshotRequested};
    lumora::ReceiveThreadProc(env);
  }
};

class RealDecoding : public ::testing::TestWithParam<Stream> {};

TEST_P(RealDecoding, EveryFrameDecodesToThePictureThatWasEncoded) {
  const Stream s = GetParam();
  auto kind = camserver::parseVideoCodec(s.codec);
  ASSERT_TRUE(kind);
  if (!camserver::canEncode(*kind)) GTEST_SKIP() << s.codec << " has no encoder here";
  constexpr int kFrames = 12;
  const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
  std::unique_ptr<testsupport::ChildProcess> server;
  const int port = startCamserver(server, {"--codec", s.codec, "--size", size, "--rate", "max",
                                           "--frames", std::to_string(kFrames)});
  ASSERT_GT(port, 0) << server->stderrText();

  ViewerWithRealCodec viewer;
  viewer.snapshotRequested = true;
  viewer.run(port);
  EventLog& log = viewer.log;
  FakeHost& host = viewer.host;
  FakeSnapshotWriter& writer = viewer.writer;

  EXPECT_TRUE(log.only("trace:Decompress error").empty());
  EXPECT_TRUE(log.only("trace:ICLocate fail").empty());
  ASSERT_EQ(host.frames.size(), std::size_t(kFrames));
  for (int n = 0; n < kFrames; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const PresentedFrame& f = host.frames[n];
    ASSERT_EQ(f.width, s.width);
    ASSERT_EQ(std::abs(f.height), s.height);
    const double own = meanDifference(f, camserver::testPattern(s.width, s.height, n));
    EXPECT_LT(own, 6.0);
    // Closer to its own picture than to its neighbour's: the frames come in order.
    const double next = meanDifference(f, camserver::testPattern(s.width, s.height, n + 1));
    EXPECT_LT(own, next);
  }

  // The snapshot holds the first frame's pixels as they were presented: rows in bitmap order,
  // so with a positive height the first row of data is the bottom of the picture.
  const Bytes& file = writer.files.at("127.0.0.1.bmp");
  ASSERT_EQ(file.size(), 54 + host.frames[0].pixels.size());
  EXPECT_TRUE(
      std::equal(host.frames[0].pixels.begin(), host.frames[0].pixels.end(), file.begin() + 54));
  const auto source = camserver::testPattern(s.width, s.height, 0);
  const std::int32_t fileHeight = std::int32_t(lumora::readLe32(file, 14 + 8));
  ASSERT_GT(fileHeight, 0);
  double bottomRow = 0;
  for (int i = 0; i < s.width * 3; ++i)
    bottomRow += std::abs(int(file[54 + i]) - int(source.row(s.height - 1)[i]));
  EXPECT_LT(bottomRow / (s.width * 3), 12.0);
}

TEST(RealDecodingResize, MidStreamSizeChangeResizesWindowsAndDecodesTheNewSize) {
  std::unique_ptr<testsupport::ChildProcess> server;
  const int port = startCamserver(server, {"--codec", "h264", "--size", "320x240", "--rate", "max",
                                           "--frames", "10", "--resize-after", "4", "160x96"});
  ASSERT_GT(port, 0) << server->stderrText();
  ViewerWithRealCodec viewer;
  viewer.run(port);
  EventLog& log = viewer.log;
  FakeHost& host = viewer.host;
  EXPECT_EQ(log.only("size:"), (std::vector<std::string>{"size:327x290", "size:167x146"}));
  EXPECT_EQ(log.only("move:"), (std::vector<std::string>{"move:0,25,320x240", "move:0,25,160x96"}));
  EXPECT_TRUE(log.only("trace:Decompress error").empty());
  ASSERT_EQ(host.frames.size(), 10u);
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    const int w = n < 4 ? 320 : 160, h = n < 4 ? 240 : 96;
    ASSERT_EQ(host.frames[n].width, w);
    EXPECT_LT(meanDifference(host.frames[n], camserver::testPattern(w, h, n)), 6.0);
  }
}

TEST(RealDecodingHostile, GarbageFramesAreTracedAndTheStreamGoesOn) {
  // Random bytes as frames of real FourCCs: every one fails, is drawn from zeros, and the next
  // record is read. The sanitizer build checks that nothing is read or written out of bounds.
  std::uint32_t seed = 12345;
  auto garbage = [&](std::size_t size) {
    Bytes b(size);
    for (auto& x : b) x = std::uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    return b;
  };
  std::vector<Bytes> records;
  int frames = 0;
  for (std::uint32_t code : {lumora::fourcc('M', 'J', 'P', 'G'), lumora::fourcc('H', '2', '6', '4'),
                             lumora::fourcc('F', 'M', 'P', '4'), 0u}) {
    records.push_back(record(markedFormatHeader(64, 48, code)));
    for (std::size_t size : {500u, 4096u, 70000u}) {
      Bytes frame = garbage(size);
      if (code == lumora::fourcc('M', 'J', 'P', 'G')) {
        frame[0] = 0xFF;  // a JPEG start marker in front of the garbage
        frame[1] = 0xD8;
      }
      records.push_back(record(frame));
      ++frames;
    }
  }
  LoopbackServer server({concat(records)});
  ViewerWithRealCodec viewer;
  viewer.snapshotRequested = true;
  viewer.run(server.port());
  EventLog& log = viewer.log;
  FakeHost& host = viewer.host;
  EXPECT_EQ(log.only("message:").back(), "message:連線中斷");
  EXPECT_EQ(host.frames.size(), std::size_t(frames));
  // Raw rows of the right size always "decode"; the garbage of the codecs does not.
  EXPECT_GE(log.only("trace:Decompress error").size(), 6u);
  for (const auto& f : host.frames) EXPECT_EQ(f.pixels.size(), lumora::paddedRowBytes24(64) * 48);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RealDecoding,
                         ::testing::Values(Stream{"mjpeg", 320, 240}, Stream{"h264", 320, 240},
                                           Stream{"mpeg4", 320, 240}, Stream{"mjpeg", 322, 242},
                                           Stream{"raw", 322, 30}),
                         [](const auto& info) {
                           return info.param.codec + "_" + std::to_string(info.param.width);
                         });

}  // namespace
}  // namespace lumora
