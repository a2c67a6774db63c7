// A viewer session on the Linux platform's own codec chain and recording folder, over loopback:
// an H.264 stream joined in the middle of a group of pictures is recorded from its next IDR
// frame on, as the decoder's parser tells it, and every packet of the file decodes cleanly.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.h"
#include "loopback_server.h"
#include "lumora/core/viewer_session.h"
#include "lumora/platform/ffmpeg/avformat_recording_file.h"
#include "lumora/platform/linux/linux_codec_chain.h"
#include "lumora/platform/posix/tcp_network.h"
#include "recorded_streams.h"

namespace recording::testing {
namespace {

TEST(SessionRecording, H264JoinedMidGroupStartsAtTheNextIdrFrameAndDecodesCleanly) {
  if (!camserver::canEncode(camserver::VideoCodec::H264)) GTEST_SKIP() << "no H.264 encoder";
  const EncodedStream stream = encodeStream(camserver::VideoCodec::H264, 160, 120, 30, 10);
  ASSERT_EQ(stream.keys[10], lumora::KeyFrame::Yes);
  // The connection begins at frame 4, six frames before the next IDR frame.
  Bytes script = lumora::testing::record(stream.header);
  for (std::size_t i = 4; i < stream.frames.size(); ++i)
    script = lumora::testing::concat({script, lumora::testing::record(stream.frames[i])});
  lumora::testing::LoopbackServer server({script});
  ASSERT_TRUE(server.listening());

  const auto before = std::filesystem::current_path();
  char name[] = "/tmp/session-recording-XXXXXX";
  ASSERT_TRUE(::mkdtemp(name));
  std::filesystem::current_path(name);
  lumora::testing::EventLog log;
  lumora::testing::FakeHost host(log);
  lumora::StreamStats stats;
  lumora::PlatformSet set;
  set.makeNetwork = [] { return std::make_unique<lumora::TcpNetwork>(); };
  set.makeTraceSink = [&](bool) { return std::make_unique<lumora::testing::RecordingTrace>(log); };
  set.makeSnapshotFolder = [&] {
    return std::make_unique<lumora::testing::FakeSnapshotWriter>(log);
  };
  set.makeRecordingFolder = [] { return std::make_unique<lumora::AvformatRecordingFolder>(); };
  set.makeCodec = lumora::makeCodecChain;
  {
    lumora::ViewerSession session(set, {"127.0.0.1", server.port(), false, [] {}});
    session.setRecording(true);
    session.start(host, stats);
    EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
    session.stop();
  }
  const auto files = recordingsIn(name);
  ASSERT_EQ(files.size(), 1u);
  const auto packets = probePackets(files[0]);
  ASSERT_EQ(packets.size(), stream.frames.size() - 10);
  for (std::size_t k = 0; k < packets.size(); ++k) {
    EXPECT_EQ(packets[k].md5, md5Hex(stream.frames[10 + k])) << k;
    EXPECT_EQ(packets[k].key, stream.keys[10 + k] == lumora::KeyFrame::Yes) << k;
  }
  // Every packet decodes, with no message. The frames came in all at once, 10 ms apart in the
  // file: ffmpeg keeps each one only when told not to fit them to a frame rate.
  int status = 0;
  const std::string out = runCommand(
      "ffmpeg -nostdin -v error -i '" + files[0] + "' -vsync passthrough -f framemd5 - 2>&1",
      &status);
  EXPECT_EQ(status, 0);
  int decoded = 0, other = 0;
  for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.empty() || line[0] == '#') continue;
    (line.rfind("0,", 0) == 0 ? decoded : other)++;
  }
  EXPECT_EQ(decoded, int(packets.size()));
  EXPECT_EQ(other, 0) << out;
  EXPECT_TRUE(log.only("recordingFailed:").empty());
  std::filesystem::current_path(before);
  std::filesystem::remove_all(name);
}

}  // namespace
}  // namespace recording::testing
