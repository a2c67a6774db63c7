// The session's recording with fakes: every record reaches the recorder as it arrives, before
// it is decoded and whether or not it decodes, with the decoder's key flags; each connection
// and each format gets a file of its own; a write error is reported once without a waiting call.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "fakes.h"
#include "loopback_server.h"
#include "lumora/core/viewer_session.h"

namespace lumora {
namespace {

using namespace lumora::testing;
using namespace std::chrono_literals;

// A hang guard for the waits below, never a measure.
constexpr auto kHangGuard = 10s;

struct RecordedFrame {
  Bytes bytes;
  std::int64_t tick;
  bool key;
};
struct RecordedFile {
  std::string name;
  Bytes header;
  std::vector<RecordedFrame> frames;
  bool closed = false;
};

// Files kept in memory; a write fails once `failAfter` frames have been written (over all
// files). `written` is signalled after each write.
class MemoryFolder : public RecordingFolder {
 public:
  std::string fullPath(const std::string& name) override { return "/rec/" + name; }
  RecordingOpen create(const std::string& name, const RecordingFormat& format) override {
    std::lock_guard lock(mutex);
    for (auto& f : files)
      if (f.name == name) return {nullptr, true};
    files.push_back({name, format.header, {}, false});
    return {std::make_unique<File>(*this, files.size() - 1), false};
  }
  // Waits until `count` frames have been written in all.
  bool waitForFrames(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kHangGuard, [&] { return written >= count; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<RecordedFile> files;
  std::size_t written = 0;
  std::size_t failAfter = SIZE_MAX;

 private:
  struct File : RecordingFile {
    File(MemoryFolder& f, std::size_t i) : folder(f), index(i) {}
    bool write(std::span<const std::uint8_t> frame, std::int64_t tick, bool key) override {
      std::lock_guard lock(folder.mutex);
      if (folder.written >= folder.failAfter) return false;
      folder.files[index].frames.push_back({Bytes(frame.begin(), frame.end()), tick, key});
      ++folder.written;
      folder.changed.notify_all();
      return true;
    }
    bool flush() override { return true; }
    bool close() override {
      std::lock_guard lock(folder.mutex);
      folder.files[index].closed = true;
      return true;
    }
    MemoryFolder& folder;
    std::size_t index;
  };
};

// One stream a connect, each ending after its bytes; past the list every connect is refused,
// and the last one given turns reconnecting off (through `onLastConnect`).
class StreamsNetwork : public Network {
 public:
  explicit StreamsNetwork(std::vector<Bytes> streams) : streams_(streams.begin(), streams.end()) {}
  std::unique_ptr<ByteStream> connect(const std::string&, std::uint16_t) override {
    if (streams_.empty()) {
      if (onLastConnect) onLastConnect();
      return nullptr;
    }
    auto stream = std::make_unique<Stream>(std::move(streams_.front()));
    streams_.pop_front();
    return stream;
  }
  void cancel() override {}
  std::function<void()> onLastConnect;

 private:
  struct Stream : ByteStream {
    explicit Stream(Bytes b) : rest(std::move(b)) {}
    long receive(std::span<std::uint8_t> into) override {
      const std::size_t n = std::min(into.size(), rest.size() - at);
      std::copy_n(rest.begin() + long(at), n, into.begin());
      at += n;
      return long(n);
    }
    bool inputWaiting() override { return at < rest.size(); }
    Bytes rest;
    std::size_t at = 0;
  };
  std::deque<Bytes> streams_;
};

// The waits between reconnects end at once.
class NoWaitClock : public WaitClock {
 public:
  TimePoint now() override { return now_; }
  void waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&,
                 TimePoint deadline) override {
    now_ = std::max(now_, deadline);
  }

 private:
  TimePoint now_{};
};

// A frame numbered `n`; FakeCodec reads its second byte: 'K' a key frame, 'D' a frame that
// depends on earlier ones.
Bytes frame(std::uint8_t n, char kind) {
  Bytes f(600, n);
  f[1] = std::uint8_t(kind);
  return f;
}

struct RecordingRun {
  EventLog log;
  FakeHost host{log};
  StreamStats stats;
  NoWaitClock clock;
  StreamsNetwork* network = nullptr;
  FakeCodec* codec = nullptr;
  MemoryFolder* folder = nullptr;
  std::function<std::unique_ptr<Codec>()> makeCodec;

  PlatformSet platform(std::vector<Bytes> streams) {
    PlatformSet set;
    set.makeNetwork = [this, streams] {
      auto made = std::make_unique<StreamsNetwork>(streams);
      network = made.get();
      return made;
    };
    set.makeTraceSink = [this](bool) { return std::make_unique<RecordingTrace>(log); };
    set.makeSnapshotFolder = [this] { return std::make_unique<FakeSnapshotWriter>(log); };
    set.makeRecordingFolder = [this] {
      auto made = std::make_unique<MemoryFolder>();
      folder = made.get();
      return made;
    };
    set.makeCodec = makeCodec ? makeCodec : [this] {
      auto made = std::make_unique<FakeCodec>(log);
      codec = made.get();
      return made;
    };
    return set;
  }
  ViewerSessionSettings settings(bool reconnect) {
    ViewerSessionSettings s{"10.0.0.5", kVideoPort, false, [] {}};
    s.reconnect = reconnect;
    s.reconnectClock = &clock;
    return s;
  }
};

std::vector<std::uint8_t> numbers(const RecordedFile& file) {
  std::vector<std::uint8_t> out;
  for (auto& f : file.frames) out.push_back(f.bytes[0]);
  return out;
}

TEST(RecordingSession, EachConnectionAndFormatStartsAFileAtItsFirstKeyFrame) {
  const Bytes small = markedFormatHeader(16, 8, FakeCodec::kFourcc);
  const Bytes large = markedFormatHeader(32, 16, FakeCodec::kFourcc);
  const std::vector<Bytes> streams{
      concat({record(small), record(frame(1, 'D')), record(frame(2, 'K')), record(frame(3, 'D')),
              record(small), record(frame(4, '-')), record(large), record(frame(5, 'D')),
              record(frame(6, 'K'))}),
      // The same header as the last: only the new connection ends the file.
      concat({record(large), record(frame(7, 'D')), record(frame(8, 'K')), record(frame(9, 'D'))})};
  RecordingRun run;
  ViewerSession session(run.platform(streams), run.settings(true));
  run.network->onLastConnect = [&] { session.setReconnect(false); };
  // No frame decodes: the recording is of the stream as received.
  run.codec->failDecompress = true;
  session.setRecording(true);
  EXPECT_TRUE(session.recording());
  session.start(run.host, run.stats);
  EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
  session.stop();

  ASSERT_EQ(run.folder->files.size(), 3u);
  const struct {
    const Bytes& header;
    std::vector<std::uint8_t> frames;
  } expected[] = {{small, {2, 3, 4}}, {large, {6}}, {large, {8, 9}}};
  for (std::size_t i = 0; i < 3; ++i) {
    const RecordedFile& file = run.folder->files[i];
    SCOPED_TRACE(file.name);
    EXPECT_EQ(file.name.rfind("10.0.0.5-", 0), 0u);
    EXPECT_EQ(file.header, expected[i].header);
    EXPECT_EQ(numbers(file), expected[i].frames);
    EXPECT_TRUE(file.closed);
    // Byte for byte as sent; the first frame a key frame at tick 0, the ticks rising.
    ASSERT_FALSE(file.frames.empty());
    EXPECT_EQ(file.frames[0].bytes, frame(expected[i].frames[0], 'K'));
    EXPECT_EQ(file.frames[0].tick, 0);
    for (std::size_t k = 0; k < file.frames.size(); ++k) {
      EXPECT_EQ(file.frames[k].key, file.frames[k].bytes[1] != 'D') << k;
      if (k > 0) {
        EXPECT_GT(file.frames[k].tick, file.frames[k - 1].tick);
      }
    }
  }
  EXPECT_EQ(run.log.only("trace:Decompress error").size(), 9u);
  EXPECT_TRUE(run.log.only("recordingFailed:").empty());
}

// A codec stuck in a frame's decode: the frame is in the file already.
TEST(RecordingSession, AFrameIsRecordedBeforeItIsDecoded) {
  struct GateCodec : Codec {
    std::promise<void> entered;
    std::shared_future<void> open;
    std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t>,
                                         std::span<const std::uint8_t>) override {
      struct Session : CodecSession {
        GateCodec& codec;
        explicit Session(GateCodec& c) : codec(c) {}
        bool decompress(std::span<const std::uint8_t>, std::span<std::uint8_t>) override {
          codec.entered.set_value();
          codec.open.wait();
          return false;
        }
        bool decode(std::span<const std::uint8_t> f, DecodedPicture& p) override {
          return decompress(f, p.dib());
        }
        bool decodeUnseen(std::span<const std::uint8_t> f, DecodedPicture& p) override {
          return decode(f, p);
        }
        bool keepsStateBetweenFrames() override { return true; }
        KeyFrame keyFrame(std::span<const std::uint8_t>) override { return KeyFrame::Yes; }
      };
      return std::make_unique<Session>(*this);
    }
  };
  std::promise<void> release;
  auto codec = std::make_unique<GateCodec>();
  codec->open = release.get_future().share();
  std::future<void> entered = codec->entered.get_future();
  RecordingRun run;
  run.makeCodec = [&] { return std::move(codec); };
  const Bytes header = markedFormatHeader(16, 8, FakeCodec::kFourcc);
  ViewerSession session(run.platform({concat({record(header), record(frame(1, 'K'))})}),
                        run.settings(false));
  session.setRecording(true);
  session.start(run.host, run.stats);
  ASSERT_EQ(entered.wait_for(kHangGuard), std::future_status::ready);
  ASSERT_TRUE(run.folder->waitForFrames(1));
  {
    std::lock_guard lock(run.folder->mutex);
    EXPECT_EQ(run.folder->files.at(0).frames.at(0).bytes, frame(1, 'K'));
  }
  release.set_value();
  EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
  session.stop();
}

// A failing write: one report through the host's call that does not wait, no message box of its
// own, the recording off, and every frame still shown.
TEST(RecordingSession, AWriteErrorIsReportedOnceAndTheVideoGoesOn) {
  const Bytes header = markedFormatHeader(16, 8, FakeCodec::kFourcc);
  Bytes stream = record(header);
  for (std::uint8_t n = 1; n <= 6; ++n) stream = concat({stream, record(frame(n, 'K'))});
  RecordingRun run;
  ViewerSession session(run.platform({stream}), run.settings(false));
  run.folder->failAfter = 2;
  session.setRecording(true);
  session.start(run.host, run.stats);
  EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
  session.stop();
  EXPECT_FALSE(session.recording());
  ASSERT_EQ(run.folder->files.size(), 1u);
  EXPECT_EQ(numbers(run.folder->files[0]), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(
      run.log.only("recordingFailed:"),
      std::vector<std::string>{"recordingFailed:錄影無法儲存至 /rec/" + run.folder->files[0].name});
  // The only box is the stream's end, after every frame was shown.
  EXPECT_EQ(run.log.only("message:"), std::vector<std::string>{"message:連線中斷"});
  EXPECT_EQ(run.host.frames.size(), 6u);
}

// Without a start nothing is made; a session without a recording folder reports the failure.
TEST(RecordingSession, NoFileUnlessAskedAndNoFolderIsAFailure) {
  const Bytes header = markedFormatHeader(16, 8, FakeCodec::kFourcc);
  const Bytes stream = concat({record(header), record(frame(1, 'K'))});
  {
    RecordingRun run;
    ViewerSession session(run.platform({stream}), run.settings(false));
    session.start(run.host, run.stats);
    EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
    session.stop();
    EXPECT_TRUE(run.folder->files.empty());
  }
  RecordingRun run;
  PlatformSet set = run.platform({stream});
  set.makeRecordingFolder = nullptr;
  ViewerSession session(set, run.settings(false));
  session.setRecording(true);
  session.start(run.host, run.stats);
  EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
  session.stop();
  ASSERT_EQ(run.log.only("recordingFailed:").size(), 1u);
  EXPECT_FALSE(session.recording());
}

}  // namespace
}  // namespace lumora
