// The stream's counters: what the receive thread counts over a real connection, the timed
// codec, and the rates and lines of the overlay.
#include "lumora/core/stream_stats.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "loopback_server.h"
#include "lumora/core/receive_thread.h"
#include "lumora/platform/posix/tcp_network.h"

namespace lumora {
namespace {

using namespace lumora::testing;

using lumora::StreamStats;
using namespace std::chrono_literals;

// The stream is three records over a loopback connection: a header for 16 x 8 with the fake
// codec's code, then frames of 600 and 700 bytes. bytesReceived must equal the whole stream's
// size, so the record framing is counted along with the payloads.
TEST(StreamStats, TheReceiveThreadCountsRecordsBytesFramesAndTheFormat) {
  const Bytes header = markedFormatHeader(16, 8, FakeCodec::kFourcc);
  const Bytes stream = concat({record(header), record(Bytes(600, 1)), record(Bytes(700, 2))});
  LoopbackServer server(std::vector<Bytes>{stream});
  FakeViewerParts parts;
  lumora::TcpNetwork network;
  StreamStats stats;
  // TimedCodec wraps the fake codec and adds to these stats. The environment gets the wrapper, not
  // parts.codec, which is how framesDecoded reaches 2 while the fake still sees both frames.
  lumora::TimedCodec timed(parts.codec, stats);
  lumora::ReceiveEnvironment env{"127.0.0.1", server.port(), network,      parts.host,
                                 parts.trace, timed,         parts.writer, parts.snapshotRequested,
                                 &stats};
  // Runs on the test thread until the server's single stream is used up, so the reading below sees
  // every count already made.
  lumora::ReceiveThreadProc(env);

  const StreamStats::Reading r = stats.read();
  EXPECT_EQ(r.bytesReceived, stream.size());
  EXPECT_EQ(r.framesReceived, 2u);
  EXPECT_EQ(r.framesDecoded, 2u);  // through the timed codec
  EXPECT_EQ(parts.codec.frames.size(), 2u);
  EXPECT_TRUE(r.hasFormat);
  EXPECT_EQ(r.width, 16);
  EXPECT_EQ(r.height, 8);
  EXPECT_EQ(r.fourCC, FakeCodec::kFourcc);
  EXPECT_EQ(r.reconnections, 0u);  // one connection, reconnecting off
}

// The first header sets 320 x -240 and a code. The second is 39 bytes of 0xFF, too short for its
// fields, so the reading still holds the first header's values, the negative height kept as given.
TEST(StreamStats, AHeaderTooShortForItsFieldsLeavesTheFormatAsItWas) {
  StreamStats stats;
  stats.formatReceived(markedFormatHeader(320, -240, 0x47504A4D));
  stats.formatReceived(Bytes(39, 0xFF));
  const StreamStats::Reading r = stats.read();
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, -240);
  EXPECT_EQ(lumora::fourCCText(r.fourCC), "MJPG");
}

TEST(StreamStats, TimedCodecPassesResultsThroughAndLocatesNothingWhereTheCodecDoesNot) {
  EventLog log;
  FakeCodec codec{log};
  StreamStats stats;
  lumora::TimedCodec timed(codec, stats);
  // For a code the fake codec does not know, the wrapper also gives nullptr rather than a wrapped
  // empty session.
  const Bytes unknown = markedFormatHeader(16, 8, 0x31323334);
  EXPECT_EQ(timed.locate(unknown, unknown), nullptr);
  const Bytes known = markedFormatHeader(16, 8, FakeCodec::kFourcc);
  auto session = timed.locate(known, known);
  ASSERT_NE(session, nullptr);
  // 16 pixels of 3 bytes make a 48-byte row, already a multiple of 4, times 8 rows.
  Bytes pixels(16 * 3 * 8);
  const Bytes frame(600, 9);
  EXPECT_TRUE(session->decompress(frame, pixels));
  EXPECT_EQ(pixels.front(), 9);
  codec.failDecompress = true;
  EXPECT_FALSE(session->decompress(frame, pixels));
  // One decode succeeded and one failed, yet the count is 2: the timed session counts calls, not
  // successes.
  EXPECT_EQ(stats.read().framesDecoded, 2u);
}

// Rates are differences over the readings' times. Frames received: (160-100)/2 s = 30 fps. Frames
// painted: (140-90)/2 = 25 fps. Bit rate: 500,000 bytes x 8 / 1000 / 2 s = 2000 kbit/s. Decode
// time: 100 ms / 50 frames = 2 ms per frame.
TEST(StreamStats, RatesBetweenTwoReadings) {
  StreamStats::Reading a, b;
  a.at = StreamStats::Clock::time_point(10s);
  b.at = a.at + 2s;
  a.framesReceived = 100;
  b.framesReceived = 160;  // 60 in 2 s
  a.framesPainted = 90;
  b.framesPainted = 140;
  a.bytesReceived = 1'000'000;
  b.bytesReceived = 1'500'000;  // 500 kB in 2 s: 2000 kbit/s
  a.framesDecoded = 100;
  b.framesDecoded = 150;
  a.decodeTime = 400ms;
  b.decodeTime = 500ms;  // 100 ms over 50 frames
  const lumora::StreamRates r = lumora::ratesBetween(a, b);
  EXPECT_DOUBLE_EQ(r.framesReceivedPerSecond, 30.0);
  EXPECT_DOUBLE_EQ(r.framesPaintedPerSecond, 25.0);
  EXPECT_DOUBLE_EQ(r.kbitPerSecond, 2000.0);
  EXPECT_DOUBLE_EQ(r.decodeMillisecondsPerFrame, 2.0);

  // No time between them, or no frame decoded: zeros, never a division by zero.
  const lumora::StreamRates same = lumora::ratesBetween(b, b);
  EXPECT_EQ(same.framesReceivedPerSecond, 0.0);
  EXPECT_EQ(same.decodeMillisecondsPerFrame, 0.0);
  // c differs from b only by 1 s of time. With no frame decoded in between, the per-frame decode
  // time is 0, not 0/0.
  StreamStats::Reading c = b;
  c.at = b.at + 1s;
  EXPECT_EQ(lumora::ratesBetween(b, c).decodeMillisecondsPerFrame, 0.0);
}

// As the cases show, a printable code reads as four characters with the low byte first, zero reads
// RGB, and a code with a byte such as 0x01 or 0x7F prints as eight hex digits.
TEST(StreamStats, FourCCText) {
  const struct {
    std::uint32_t fourCC;
    const char* text;
  } cases[] = {{0x47504A4D, "MJPG"}, {0x34363248, "H264"},       {0x34504D46, "FMP4"},
               {0, "RGB"},           {0x00000001, "0x00000001"}, {0x7F414141, "0x7F414141"}};
  for (const auto& c : cases) EXPECT_EQ(lumora::fourCCText(c.fourCC), c.text) << c.text;
}

// Rounding shown here: 29.97 and 30.0 both print 30.0, 4567.4 kbit/s prints as a whole 4567, and
// 1.234 ms prints 1.23.
TEST(StreamStats, OverlayLines) {
  StreamStats::Reading r;
  r.hasFormat = true;
  r.width = 640;
  r.height = 480;
  r.fourCC = 0x47504A4D;
  r.reconnections = 3;
  lumora::StreamRates rates{29.97, 30.0, 4567.4, 1.234};
  EXPECT_EQ(lumora::overlayText(r, rates),
            "640 x 480  MJPG\nreceived 30.0 fps  painted 30.0 fps\n4567 kbit/s  decode 1.23 ms\n"
            "reconnections 3");
  r.hasFormat = false;
  // Only the first 14 characters are checked; the lines after follow from the zero rates of {}.
  EXPECT_EQ(lumora::overlayText(r, {}).substr(0, 14), "no format yet\n");
}

}  // namespace
}  // namespace lumora
