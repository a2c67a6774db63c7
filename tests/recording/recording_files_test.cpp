// Recordings written by both AVI writers (libavformat's muxer and our own layout) from camserver's
// streams, read back by ffprobe and ffmpeg: the packets are the frames sent, byte for byte, in
// order, at their arrival times; a recording starts at a key frame; a new format makes a new file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/recorder.h"
#include "lumora/platform/ffmpeg/avformat_recording_file.h"
#include "recorded_streams.h"

namespace recording::testing {
namespace {

using namespace std::chrono_literals;
using camserver::VideoCodec;
using lumora::ArrivalTime;
using lumora::KeyFrame;

// Selects which RecordingFolder implementation writes the files.
enum class Writer { Avformat, OwnLayout };

std::unique_ptr<lumora::RecordingFolder> makeFolder(Writer w) {
  if (w == Writer::Avformat) return std::make_unique<lumora::AvformatRecordingFolder>();
  return std::make_unique<AviLayoutFolder>();
}

// A temporary folder as the working directory, as the snapshot folder is.
class RecordingFolderTest : public ::testing::TestWithParam<Writer> {
 protected:
  std::filesystem::path folder_;
  std::filesystem::path before_;
  // Declared before recorder_, and TearDown resets recorder_ explicitly, so the folder outlives
  // the recorder that holds a reference to it.
  std::unique_ptr<lumora::RecordingFolder> recordings_;
  std::vector<std::string> failures_;
  std::unique_ptr<lumora::Recorder> recorder_;
  // An hour past the clock's zero; only differences from it reach the file as ticks.
  ArrivalTime t0_ = ArrivalTime{} + 1h;

  // Recordings are written relative to the working directory, so it is switched into a fresh
  // temporary folder. The fixed time (tm_year 126, tm_mon 11, 18:00:00) gives names ending
  // "-20261217-180000".
  void SetUp() override {
    before_ = std::filesystem::current_path();
    char name[] = "/tmp/recording-files-XXXXXX";
    ASSERT_TRUE(::mkdtemp(name));
    folder_ = name;
    std::filesystem::current_path(folder_);
    recordings_ = makeFolder(GetParam());
    std::tm time{};
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 17;
    time.tm_hour = 18;
    recorder_ = std::make_unique<lumora::Recorder>(
        lumora::RecorderEnvironment{*recordings_, "127.0.0.1", [time] { return time; },
                                    [this](const std::string& m) { failures_.push_back(m); }});
  }
  // The recorder goes first so its file is completed before the working directory is restored and
  // the folder removed.
  void TearDown() override {
    recorder_.reset();
    std::filesystem::current_path(before_);
    std::filesystem::remove_all(folder_);
  }
};

struct StreamCase {
  const char* name;
  VideoCodec codec;
  int width;
  int height;
  // When true, bytes are appended after the header before it is given to the recorder.
  bool extraBytes;  // extra bytes behind the 40-byte header, to be kept as the stream's
};

const StreamCase kStreams[] = {
    {"mjpeg", VideoCodec::Mjpeg, 320, 240, false},
    {"mjpeg_with_extra_bytes", VideoCodec::Mjpeg, 160, 120, true},
    {"h264", VideoCodec::H264, 320, 240, false},
    {"mpeg4", VideoCodec::Mpeg4, 320, 240, false},
    {"cinepak", VideoCodec::Cinepak, 160, 120, false},
    {"raw", VideoCodec::Raw, 64, 48, false},
};

// Arrival times with a camera's unevenness and one stall of 700 ms.
std::chrono::milliseconds arrivalOf(int i) {
  // The offsets cycle +0, +4, +8 ms. For example, i = 1 gives 37 ms and i = 40 gives 1320 + 4 +
  // 700 = 2024 ms. Consecutive gaps are at least 25 ms, so rounding never puts two frames on one
  // tick.
  return std::chrono::milliseconds(i * 33 + (i % 3) * 4 + (i >= 40 ? 700 : 0));
}

class RecordedStreams : public RecordingFolderTest {};

TEST_P(RecordedStreams, PacketsAreTheFramesSentFromTheFirstKeyFrameAtTheirArrivalTimes) {
  for (const StreamCase& c : kStreams) {
    SCOPED_TRACE(c.name);
    if (!camserver::canEncode(c.codec)) {
      ADD_FAILURE() << "libavcodec cannot encode " << c.name;
      continue;
    }
    EncodedStream s = encodeStream(c.codec, c.width, c.height, 70);
    ASSERT_EQ(s.frames.size(), 70u);
    if (c.extraBytes) {
      const std::string extra = "extra bytes of the server's format";
      s.header.insert(s.header.end(), extra.begin(), extra.end());
    }
    recorder_->formatHeader(s.header);
    // Asked for at frame 10: inter-frame streams are then in the middle of their first group.
    int first = -1;
    for (int i = 0; i < 65; ++i) {
      if (i == 10) recorder_->requestStart();
      if (i == 60) recorder_->requestStop();
      // Mirrors the recorder's start rule: the first frame from 10 on that is not marked No.
      if (i >= 10 && first < 0 && s.keys[i] != KeyFrame::No) first = i;
      recorder_->frame(s.frames[i], s.keys[i], t0_ + arrivalOf(i));
    }
    recorder_->streamEnded();
    if (c.codec == VideoCodec::H264 || c.codec == VideoCodec::Mpeg4)
      EXPECT_EQ(first, 30) << "the test stream's second key frame";
    else
      EXPECT_EQ(first, 10);

    auto files = recordingsIn(folder_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename(), "127.0.0.1-20261217-180000.avi");
    ProbedStream stream = probeStream(files[0]);
    EXPECT_EQ(stream.width, c.width);
    EXPECT_EQ(stream.height, c.height);
    EXPECT_EQ(stream.timeBase, "1/100");
    // Offset 16 is where the header stores its compression code. A value of 0 is uncompressed, and
    // then no fourcc is compared.
    const std::uint32_t fourcc = lumora::readLe32(s.header, 16);
    if (fourcc != 0) {
      EXPECT_EQ(stream.fourcc, std::string(reinterpret_cast<const char*>(&s.header[16]), 4));
    }
    auto extra = std::span<const std::uint8_t>(s.header).subspan(40);
    if (fourcc == 0) {
      // ffmpeg's reader marks uncompressed rows stored bottom-up with extra bytes of its own.
      const char kBottomUp[] = "BottomUp";
      // The 9 bytes include the string's terminating zero.
      EXPECT_EQ(stream.extradataMd5, md5Hex({reinterpret_cast<const std::uint8_t*>(kBottomUp), 9}));
    } else {
      EXPECT_EQ(stream.extradataMd5, extra.empty() ? "" : md5Hex(extra));
    }

    auto packets = probePackets(files[0]);
    ASSERT_EQ(packets.size(), std::size_t(60 - first));
    const auto start = arrivalOf(first);
    for (int i = first; i < 60; ++i) {
      const Packet& p = packets[std::size_t(i - first)];
      EXPECT_EQ(p.md5, md5Hex(s.frames[i])) << "frame " << i;
      EXPECT_EQ(p.size, s.frames[i].size()) << "frame " << i;
      // Adding 5 before dividing rounds to the nearest 10 ms tick. For example, frames 10 and 11
      // arrive at 334 and 371 ms: (37 + 5) / 10 = 4.
      EXPECT_EQ(p.dts, ((arrivalOf(i) - start).count() + 5) / 10) << "frame " << i;
      // Unknown frames carry no expectation about the flag.
      if (s.keys[i] != KeyFrame::Unknown) {
        EXPECT_EQ(p.key, s.keys[i] == KeyFrame::Yes) << "frame " << i;
      }
    }
    EXPECT_TRUE(packets[0].key);
    std::string errors;
    EXPECT_EQ(decodedFrames(files[0], errors), int(packets.size()));
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(failures_.empty());
    // Leaves the folder empty so the next case again finds exactly one recording.
    for (auto& f : files) std::filesystem::remove(f);
  }
}

// Unknown keys let every frame start a file. The fixed clock makes the second file "-2", which
// recordingsIn lists first here. Ticks restart at 0 in the second file: 40 ms steps give dts 4 *
// i.
TEST_P(RecordedStreams, ASizeChangeEndsTheFileAndTheNextOneHasTheNewSize) {
  EncodedStream large = encodeStream(VideoCodec::Mjpeg, 320, 240, 20);
  EncodedStream small = encodeStream(VideoCodec::Mjpeg, 160, 120, 20);
  recorder_->requestStart();
  recorder_->formatHeader(large.header);
  for (int i = 0; i < 20; ++i) recorder_->frame(large.frames[i], KeyFrame::Unknown, t0_ + i * 40ms);
  recorder_->formatHeader(small.header);
  for (int i = 0; i < 20; ++i)
    recorder_->frame(small.frames[i], KeyFrame::Unknown, t0_ + 800ms + i * 40ms);
  recorder_->streamEnded();

  auto files = recordingsIn(folder_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(std::filesystem::path(files[0]).filename(), "127.0.0.1-20261217-180000-2.avi");
  EXPECT_EQ(std::filesystem::path(files[1]).filename(), "127.0.0.1-20261217-180000.avi");
  // Holds references into files and the two streams, which all outlive the loop.
  struct Expected {
    const std::string& file;
    const EncodedStream& stream;
    int width;
  } expected[] = {{files[1], large, 320}, {files[0], small, 160}};
  for (const Expected& e : expected) {
    EXPECT_EQ(probeStream(e.file).width, e.width);
    auto packets = probePackets(e.file);
    ASSERT_EQ(packets.size(), 20u);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(packets[i].md5, md5Hex(e.stream.frames[i]));
      EXPECT_EQ(packets[i].dts, 4 * i);
    }
    std::string errors;
    EXPECT_EQ(decodedFrames(e.file, errors), 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, RecordedStreams,
                         ::testing::Values(Writer::Avformat, Writer::OwnLayout),
                         [](const auto& info) {
                           // Readable names for the parameter in test output.
                           return info.param == Writer::Avformat ? "Avformat" : "OwnLayout";
                         });

}  // namespace
}  // namespace recording::testing
