// The viewer session's rules with fakes: what it makes from the platform set, the order of its
// stop, a stop that comes once whatever the receive thread is waiting in, and the codec it falls
// back on.
#include "lumora/core/viewer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "fakes.h"
#include "loopback_server.h"

namespace lumora {
namespace {

using namespace lumora::testing;
using namespace std::chrono_literals;

// A hang guard for the waits below, never a measure.
constexpr auto kHangGuard = 10s;

// Set once; waited for by another thread.
class Signal {
 public:
  void set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// A network whose connect is refused, waits until cancel(), or gives a stream that sends its
// script and then waits until cancel() or closes. `waiting` is set when either starts waiting.
class FakeNetwork : public Network {
 public:
  enum class Connect { Refused, Hangs, Streams };
  FakeNetwork(EventLog& log, Connect mode, Bytes script, bool streamHangs)
      : log_(log), mode_(mode), script_(std::move(script)), streamHangs_(streamHangs) {}

  std::unique_ptr<ByteStream> connect(const std::string& address, std::uint16_t port) override {
    log_.add("connect:" + address + ":" + std::to_string(port));
    if (mode_ == Connect::Refused) return nullptr;
    if (mode_ == Connect::Hangs) {
      waitForCancel();
      return nullptr;
    }
    return std::make_unique<Stream>(*this);
  }
  void cancel() override {
    log_.add("cancel");
    cancelled_.set();
  }

  Signal waiting;

 private:
  struct Stream : ByteStream {
    explicit Stream(FakeNetwork& n) : network(n) {}
    long receive(std::span<std::uint8_t> into) override {
      Bytes& rest = network.script_;
      if (rest.empty()) {
        if (network.streamHangs_) network.waitForCancel();
        return 0;
      }
      const std::size_t n = std::min(into.size(), rest.size());
      std::copy_n(rest.begin(), n, into.begin());
      rest.erase(rest.begin(), rest.begin() + long(n));
      return long(n);
    }
    bool inputWaiting() override { return !network.script_.empty(); }
    FakeNetwork& network;
  };
  void waitForCancel() {
    waiting.set();
    cancelled_.wait();
  }

  EventLog& log_;
  Connect mode_;
  Bytes script_;
  bool streamHangs_;
  Signal cancelled_;
};

// A codec whose sessions never return from a frame, as a broken decoder may do.
class StuckCodec : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t>,
                                       std::span<const std::uint8_t>) override {
    struct Session : CodecSession {
      explicit Session(Signal& e) : entered(e) {}
      bool decompress(std::span<const std::uint8_t>, std::span<std::uint8_t>) override {
        entered.set();
        std::promise<void>().get_future().wait();
        return false;
      }
      bool decode(std::span<const std::uint8_t> f, DecodedPicture& p) override {
        return decompress(f, p.dib());
      }
      bool decodeUnseen(std::span<const std::uint8_t> f, DecodedPicture& p) override {
        return decode(f, p);
      }
      bool keepsStateBetweenFrames() override { return true; }
      lumora::KeyFrame keyFrame(std::span<const std::uint8_t>) override {
        return lumora::KeyFrame::Unknown;
      }
      Signal& entered;
    };
    return std::make_unique<Session>(entered);
  }
  Signal entered;
};

const Bytes kHeader = markedFormatHeader(16, 8, FakeCodec::kFourcc);
const Bytes kFrame = Bytes(600, 0x5A);
const Bytes kOneFrame = concat({record(kHeader), record(kFrame)});

// The platform set of the tests: each maker makes a fake that logs into one log; the fakes are
// reached through the pointers while the session lives.
struct SessionRun {
  EventLog log;
  FakeHost host{log};
  StreamStats stats;
  FakeNetwork* network = nullptr;
  FakeSnapshotWriter* snapshots = nullptr;
  int releases = 0;
  int networksMade = 0;

  PlatformSet platform(FakeNetwork::Connect mode, Bytes script = {}, bool streamHangs = true) {
    PlatformSet set;
    set.makeNetwork = [this, mode, script, streamHangs] {
      ++networksMade;
      auto made = std::make_unique<FakeNetwork>(log, mode, script, streamHangs);
      network = made.get();
      return made;
    };
    set.makeTraceSink = [this](bool enabled) {
      log.add(enabled ? "trace:on" : "trace:off");
      return std::make_unique<RecordingTrace>(log);
    };
    set.makeSnapshotFolder = [this] {
      auto made = std::make_unique<FakeSnapshotWriter>(log);
      snapshots = made.get();
      return made;
    };
    return set;
  }
  ViewerSessionSettings settings(std::string commandLine = "127.0.0.1",
                                 std::uint16_t port = kVideoPort) {
    return {std::move(commandLine), port, true, [this] {
              ++releases;
              log.add("release");
            }};
  }
  std::vector<std::string> events() { return log.snapshot(); }
  std::vector<std::string> eventsBut(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& e : log.snapshot())
      if (e.rfind(prefix, 0) != 0) out.push_back(e);
    return out;
  }
};

TEST(ViewerSession, StartsFromTheCommandLineAndStopsInOrderReleaseCancelThreadEnd) {
  SessionRun run;
  ViewerSession session(run.platform(FakeNetwork::Connect::Hangs), run.settings("10.1.2.3", 1234));
  session.start(run.host, run.stats);
  ASSERT_TRUE(run.network->waiting.waitFor(kHangGuard)) << "no connect";
  session.stop();
  // The message of the failed connect is the receive thread's last act: stop() returned after
  // it, and it came only once the user interface was released and the network cancelled.
  EXPECT_EQ(run.eventsBut("trace:incoming"),
            (std::vector<std::string>{"trace:on", "title:遠端影像: 10.1.2.3",
                                      "status:連線中… 10.1.2.3", "connect:10.1.2.3:1234", "release",
                                      "cancel", "status:", "message:10.1.2.3 連線失敗!"}));
}

TEST(ViewerSession, StopIsIdempotentAndNothingStartsAfterIt) {
  SessionRun run;
  {
    ViewerSession session(run.platform(FakeNetwork::Connect::Refused), run.settings());
    session.stop();
    session.stop();
    session.start(run.host, run.stats);
    EXPECT_EQ(session.waitForEnd(), 0u) << "a thread ran after the stop";
  }  // the destructor stops once more
  EXPECT_EQ(run.releases, 1);
  EXPECT_EQ(run.networksMade, 1);
  EXPECT_EQ(run.events(), (std::vector<std::string>{"trace:on", "release", "cancel"}));
}

// Where the receive thread waits when the window closes; stop() must end it each time.
enum class Waiting { InConnect, InReceive, InMessageBox };

struct StopCase {
  const char* name;
  Waiting waiting;
};

class StopWhile : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopWhile, EndsTheReceiveThreadAndReleasesEverythingOnce) {
  SessionRun run;
  Signal boxShown, boxClosed;
  FakeNetwork::Connect mode = FakeNetwork::Connect::Streams;
  if (GetParam().waiting == Waiting::InConnect) mode = FakeNetwork::Connect::Hangs;
  if (GetParam().waiting == Waiting::InMessageBox) mode = FakeNetwork::Connect::Refused;
  // The box stays until the user interface is released, as the host's shut-down closes it.
  run.host.onMessage = [&](const std::string&) {
    boxShown.set();
    boxClosed.wait();
  };
  ViewerSessionSettings settings = run.settings();
  settings.releaseUserInterface = [&] {
    ++run.releases;
    run.log.add("release");
    boxClosed.set();
  };
  {
    ViewerSession session(run.platform(mode, kOneFrame), std::move(settings));
    session.start(run.host, run.stats);
    Signal& reached = GetParam().waiting == Waiting::InMessageBox ? boxShown : run.network->waiting;
    ASSERT_TRUE(reached.waitFor(kHangGuard)) << "the receive thread never got there";
    session.stop();
    // The thread's last messages came after the release and the cancel, before stop() returned.
    const auto events = run.events();
    const auto release = std::find(events.begin(), events.end(), "release");
    const auto cancel = std::find(events.begin(), events.end(), "cancel");
    const auto message = std::find_if(events.begin(), events.end(), [](const std::string& e) {
      return e.starts_with("message:");
    });
    ASSERT_NE(message, events.end()) << "the thread had not ended";
    EXPECT_LT(release, cancel);
    if (GetParam().waiting != Waiting::InMessageBox) {
      EXPECT_LT(cancel, message);
    }
    if (GetParam().waiting == Waiting::InReceive) {
      // The format was prepared for drawing before the receive waited, and let go at the end.
      EXPECT_EQ(run.log.only("begin:").size(), 1u);
      EXPECT_FALSE(run.host.drawingOpen);
    }
    session.stop();
  }
  EXPECT_EQ(run.releases, 1);
  EXPECT_EQ(run.log.only("cancel").size(), 1u);
  EXPECT_EQ(run.log.only("message:").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(States, StopWhile,
                         ::testing::Values(StopCase{"Connecting", Waiting::InConnect},
                                           StopCase{"Receiving", Waiting::InReceive},
                                           StopCase{"InAMessageBox", Waiting::InMessageBox}),
                         [](const auto& info) { return std::string(info.param.name); });

// The codec the session decodes with: the set's own, or one that takes no format where the set
// has none or its maker gives none; a frame then finds no codec, is drawn black, and the stream
// goes on.
struct CodecCase {
  const char* name;
  enum { Fake, NoMaker, MakerGivesNull } codec;
};

class CodecOfTheSet : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecOfTheSet, FramesAreDecodedByItOrFindNoCodec) {
  SessionRun run;
  PlatformSet set = run.platform(FakeNetwork::Connect::Streams, kOneFrame, false);
  EventLog codecLog;
  FakeCodec* fake = nullptr;
  if (GetParam().codec == CodecCase::Fake) {
    set.makeCodec = [&] {
      auto made = std::make_unique<FakeCodec>(codecLog);
      fake = made.get();
      return made;
    };
  } else if (GetParam().codec == CodecCase::MakerGivesNull) {
    set.makeCodec = [] { return std::unique_ptr<Codec>(); };
  }
  ViewerSession session(set, run.settings());
  session.start(run.host, run.stats);
  EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
  EXPECT_EQ(run.log.only("message:"), std::vector<std::string>{"message:連線中斷"});
  const StreamStats::Reading counted = run.stats.read();
  EXPECT_EQ(counted.framesReceived, 1u);
  EXPECT_EQ(counted.width, 16);
  const auto notLocated = run.log.only("trace:ICLocate fail");
  if (GetParam().codec == CodecCase::Fake) {
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->frames.size(), 1u);
    EXPECT_TRUE(notLocated.empty());
    ASSERT_EQ(run.host.frames.size(), 1u);
    EXPECT_EQ(run.host.frames[0].pixels.front(), 0x5A);
    EXPECT_EQ(counted.framesDecoded, 1u);
  } else {
    // The frame is drawn black, as one that fails to decode.
    EXPECT_EQ(notLocated.size(), 1u);
    ASSERT_EQ(run.host.frames.size(), 1u);
    const Bytes& pixels = run.host.frames[0].pixels;
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(counted.framesDecoded, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, CodecOfTheSet,
                         ::testing::Values(CodecCase{"OwnCodec", CodecCase::Fake},
                                           CodecCase{"NoMaker", CodecCase::NoMaker},
                                           CodecCase{"MakerGivesNull", CodecCase::MakerGivesNull}),
                         [](const auto& info) { return std::string(info.param.name); });

// A receive thread inside a codec that never returns cannot be joined: stop() waits its grace,
// then ends the process with status 0, as the window has closed.
TEST(ViewerSessionDeathTest, StopWhileStuckInACodecEndsTheProcessWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SessionRun run;
        PlatformSet set = run.platform(FakeNetwork::Connect::Streams, kOneFrame);
        StuckCodec* stuck = nullptr;
        set.makeCodec = [&] {
          auto made = std::make_unique<StuckCodec>();
          stuck = made.get();
          return made;
        };
        ViewerSessionSettings settings = run.settings();
        settings.grace = 100ms;
        ViewerSession session(set, std::move(settings));
        session.start(run.host, run.stats);
        if (!stuck->entered.waitFor(kHangGuard)) std::exit(3);
        session.stop();
        std::exit(4);  // stop() returned: the process did not end
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumora
