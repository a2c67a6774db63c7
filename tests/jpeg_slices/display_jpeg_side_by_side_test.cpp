// MJPEG streams through the display and the real TurboJPEG codec with frames decoded side by
// side, against the same streams decoded one by one: the same trace lines and host calls in the
// same order and the same pictures byte for byte, under a flood, across size changes with
// frames in flight, with damaged frames; the snapshot is a frame published after the request.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "lumora/core/display.h"
#include "lumora/platform/turbojpeg/turbojpeg_codec.h"
#include "stream_records.h"
#include "tools/camserver/restart_markers.h"

namespace lumora {
namespace {

using namespace lumora::testing;

Bytes cameraPicture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-24, 24);
  Bytes rgb(std::size_t(width) * std::size_t(height) * 3);
  const int shift = int(seed % 97);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      const bool box = ((x + shift) / 37 + y / 29) % 3 == 0;
      p[0] = std::uint8_t(std::clamp(x * 255 / width + noise(random), 0, 255));
      p[1] = std::uint8_t(std::clamp(y * 255 / height + noise(random), 0, 255));
      p[2] = std::uint8_t(std::clamp((box ? 220 : 40) + noise(random), 0, 255));
    }
  return rgb;
}

Bytes encode(int width, int height, int subsampling, unsigned seed) {
  tjhandle tj = tjInitCompress();
  const Bytes rgb = cameraPicture(width, height, seed);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(
      tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &data, &size, subsampling, 85, 0), 0);
  Bytes out(data, data + size);
  tjFree(data);
  tjDestroy(tj);
  return out;
}

// The TurboJPEG codec, its sessions noting the threads they decode on.
class ThreadNotingCodec final : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> in,
                                       std::span<const std::uint8_t> out) override {
    auto session = codec_->locate(in, out);
    if (!session) return nullptr;
    return std::make_unique<Session>(*this, std::move(session));
  }
  std::set<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  struct Session final : CodecSession {
    Session(ThreadNotingCodec& c, std::unique_ptr<CodecSession> s)
        : codec(c), session(std::move(s)) {}
    bool decompress(std::span<const std::uint8_t> f, std::span<std::uint8_t> p) override {
      note();
      return session->decompress(f, p);
    }
    bool decode(std::span<const std::uint8_t> f, DecodedPicture& p) override {
      note();
      return session->decode(f, p);
    }
    bool decodeUnseen(std::span<const std::uint8_t> f, DecodedPicture& p) override {
      note();
      return session->decodeUnseen(f, p);
    }
    bool keepsStateBetweenFrames() override { return session->keepsStateBetweenFrames(); }
    bool slicesFrame(std::span<const std::uint8_t> f) override { return session->slicesFrame(f); }
    KeyFrame keyFrame(std::span<const std::uint8_t> f) override { return session->keyFrame(f); }
    void note() {
      std::lock_guard lock(codec.mutex_);
      codec.threads_.insert(std::this_thread::get_id());
    }
    ThreadNotingCodec& codec;
    std::unique_ptr<CodecSession> session;
  };

  std::unique_ptr<Codec> codec_ = makeTurboJpegCodec();
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

// One size of a stream: its frames, restart markers from the `markedFrom`th on (-1: none), and
// every `damageEvery`th frame garbled in its second half (0: none).
struct Segment {
  int width, height;  // a negative height: rows top-down
  int subsampling;
  int markedFrom;
  int damageEvery;
};

struct StreamCase {
  std::string name;
  std::vector<Segment> segments;
  bool slicedOnOneThread;  // the first frame has markers: the stream stays on the calling thread
};

constexpr int kFramesPerSegment = 30;
constexpr int kDistinctPictures = 4;

std::vector<Bytes> framesOf(const Segment& s) {
  const int rows = std::abs(s.height);
  std::vector<Bytes> plain, marked;
  for (int n = 0; n < kDistinctPictures; ++n) {
    plain.push_back(encode(s.width, rows, s.subsampling, unsigned(s.width * 7 + rows + n)));
    marked.emplace_back();
    if (s.markedFrom >= 0) {
      EXPECT_TRUE(camserver::addRestartMarkers(plain.back(), {1, 0}, marked.back()));
    }
  }
  std::vector<Bytes> frames;
  for (int i = 0; i < kFramesPerSegment; ++i) {
    const bool withMarkers = s.markedFrom >= 0 && i >= s.markedFrom;
    Bytes f = (withMarkers ? marked : plain)[std::size_t(i % kDistinctPictures)];
    if (s.damageEvery && i % s.damageEvery == s.damageEvery - 1)
      for (std::size_t at = f.size() / 2; at < f.size() / 2 + 40; ++at) f[at] ^= 0x5A;
    frames.push_back(std::move(f));
  }
  return frames;
}

struct Played {
  std::vector<std::string> events;
  std::vector<PresentedFrame> frames;
  std::size_t threads = 0;
};

Played play(const std::vector<std::vector<Bytes>>& stream, const StreamCase& c, unsigned workers) {
  EventLog log;
  RecordingTrace trace{log};
  FakeHost host{log};
  FakeSnapshotWriter writer{log};
  std::atomic<bool> snapshotRequested{false};
  ThreadNotingCodec codec;
  {
    Display display({host, trace, codec, writer, snapshotRequested, "127.0.0.1"});
    display.decodeFramesSideBySide(workers);
    for (std::size_t s = 0; s < c.segments.size(); ++s) {
      const Segment& seg = c.segments[s];
      // No wait for the frames before: the header comes while they are in flight.
      EXPECT_TRUE(display.ApplyFormatHeader(payloadOf(
          testsupport::formatHeader(seg.width, seg.height, testsupport::fourcc("MJPG")))));
      const auto& frames = stream[s];
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool last = i + 1 == frames.size();
        host.wantsPicture = i % 5 != 3;  // now and then the painter is behind: unseen frames
        EXPECT_TRUE(display.ShowFrame(payloadOf(frames[i]), !last));
      }
    }
  }
  return {log.snapshot(), host.frames, codec.threads().size()};
}

class JpegStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(JpegStreams, SideBySideGivesTheOneByOneTraceCallsAndPictures) {
  const StreamCase& c = GetParam();
  std::vector<std::vector<Bytes>> stream;
  for (const Segment& s : c.segments) stream.push_back(framesOf(s));
  const Played one = play(stream, c, 1);
  const Played side = play(stream, c, 3);
  EXPECT_EQ(one.threads, 1u);
  if (c.slicedOnOneThread)
    EXPECT_EQ(side.threads, 1u);
  else
    EXPECT_GE(side.threads, 2u);
  EXPECT_EQ(side.events, one.events);
  ASSERT_EQ(side.frames.size(), one.frames.size());
  ASSERT_GT(one.frames.size(), c.segments.size() * kFramesPerSegment / 2);
  for (std::size_t i = 0; i < one.frames.size(); ++i) {
    EXPECT_EQ(side.frames[i].width, one.frames[i].width) << i;
    EXPECT_EQ(side.frames[i].height, one.frames[i].height) << i;
    EXPECT_TRUE(side.frames[i].pixels == one.frames[i].pixels) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, JpegStreams,
    ::testing::Values(
        StreamCase{"Yuv420SizesChangingInFlight",
                   {{320, 240, TJSAMP_420, -1, 0},
                    {333, -211, TJSAMP_420, -1, 0},
                    {97, 61, TJSAMP_420, -1, 0}},
                   false},
        StreamCase{"Yuv422And444OddSizes",
                   {{401, 333, TJSAMP_422, -1, 0}, {259, 175, TJSAMP_444, -1, 0}},
                   false},
        StreamCase{
            "GrayAnd440", {{203, 151, TJSAMP_GRAY, -1, 0}, {202, 150, TJSAMP_440, -1, 0}}, false},
        StreamCase{"DamagedFrames", {{321, 241, TJSAMP_420, -1, 4}}, false},
        // Markers from the first frame: sliced, on the calling thread (slices need 128 K pixels).
        StreamCase{"RestartMarkersSliced",
                   {{523, 271, TJSAMP_420, 0, 0}, {401, -347, TJSAMP_422, 0, 7}},
                   true},
        // Markers only later: frames side by side, sessions taking turns with the slices.
        StreamCase{"RestartMarkersAfterTheFirstFrames", {{481, 301, TJSAMP_444, 3, 6}}, false}),
    [](const auto& info) { return info.param.name; });

// A snapshot asked for while frames are in flight is the first frame published after the
// request, with that frame's pixels.
class SnapshotWriter final : public SnapshotFileWriter {
 public:
  explicit SnapshotWriter(EventLog& log) : log_(log) {}
  std::string fullPath(const std::string& name) override { return "/snapshots/" + name; }
  bool write(const std::string&, std::span<const std::uint8_t> bytes) override {
    log_.add("write");
    files.emplace_back(bytes.begin(), bytes.end());
    return true;
  }
  std::vector<Bytes> files;

 private:
  EventLog& log_;
};

TEST(JpegStreamSnapshot, IsTheFirstFramePublishedAfterTheRequest) {
  const int width = 320, height = 240;
  std::vector<Bytes> frames;
  for (int n = 0; n < 6; ++n) frames.push_back(encode(width, height, TJSAMP_420, unsigned(n)));
  EventLog log;
  RecordingTrace trace{log};
  FakeHost host{log};
  SnapshotWriter writer{log};
  std::atomic<bool> snapshotRequested{false};
  ThreadNotingCodec codec;
  std::vector<std::size_t> presentedBefore;
  {
    Display display({host, trace, codec, writer, snapshotRequested, "127.0.0.1"});
    display.decodeFramesSideBySide(3);
    ASSERT_TRUE(display.ApplyFormatHeader(
        payloadOf(testsupport::formatHeader(width, height, testsupport::fourcc("MJPG")))));
    for (int i = 0; i < 120; ++i) {
      if (i % 25 == 10 && !snapshotRequested.load()) {
        presentedBefore.push_back(log.only("present:").size());
        snapshotRequested = true;
      }
      display.ShowFrame(payloadOf(frames[std::size_t(i) % frames.size()]), i != 119);
    }
  }
  EXPECT_GE(codec.threads().size(), 2u);
  ASSERT_EQ(writer.files.size(), presentedBefore.size());
  // Each snapshot follows the present of its frame: the frame being published when the request
  // came, or one after it, never one published before.
  const std::vector<std::string> events = log.snapshot();
  std::size_t presents = 0, snapshot = 0;
  for (const std::string& e : events) {
    if (e.rfind("present:", 0) == 0) ++presents;
    if (e != "write") continue;
    ASSERT_LT(snapshot, writer.files.size());
    EXPECT_GE(presents, presentedBefore[snapshot]) << "snapshot " << snapshot;
    ASSERT_GT(presents, 0u);
    const Bytes& file = writer.files[snapshot];
    const Bytes& shown = host.frames[presents - 1].pixels;
    ASSERT_GE(file.size(), shown.size());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), file.end() - std::ptrdiff_t(shown.size())))
        << "snapshot " << snapshot;
    ++snapshot;
  }
  EXPECT_EQ(snapshot, presentedBefore.size());
}

}  // namespace
}  // namespace lumora
