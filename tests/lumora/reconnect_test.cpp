// Reconnecting: the backoff's waits, the switch's wait on a clock of the test's own, and the
// session trying again after a server that never answers, ends, or sends a malformed stream;
// turned off while waiting (the lost connection's box), a snapshot across a reconnect, and a stop
// during a wait or a connect.
#include "lumora/core/reconnect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <vector>

#include "fakes.h"
#include "loopback_server.h"
#include "lumora/core/viewer_session.h"

namespace lumora {
namespace {

using namespace lumora::testing;
using namespace std::chrono_literals;

// A hang guard for the waits below, never a measure.
constexpr auto kHangGuard = 10s;

TEST(ReconnectBackoff, WaitsDoubleFromOneSecondToEightThenTenAndAFrameStartsThemAgain) {
  ReconnectBackoff backoff;
  std::vector<long> waits;
  for (int i = 0; i < 7; ++i) waits.push_back(long(backoff.nextWait().count()));
  EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 10, 10, 10}));
  backoff.reset();
  EXPECT_EQ(backoff.nextWait(), 1s);
  EXPECT_EQ(backoff.nextWait(), 2s);
}

// A clock that moves only when waited on: each wait reaches its deadline at once, then runs the
// test's hook (without the lock, as a real wait lets it go).
class FakeWaitClock : public WaitClock {
 public:
  TimePoint now() override { return now_; }
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable&,
                 TimePoint deadline) override {
    if (deadline > now_) now_ = deadline;
    ++waits;
    lock.unlock();
    if (onWait) onWait(waits);
    lock.lock();
  }
  double secondsSinceStart() const {
    return std::chrono::duration<double>(now_ - TimePoint()).count();
  }

  int waits = 0;
  std::function<void(int)> onWait;

 private:
  TimePoint now_{};
};

TEST(ReconnectSwitch, AWaitCountsItsSecondsDownOnTheClockAndEndsAsTurned) {
  struct Case {
    const char* name;
    int turnAtWait;  // 0: never
    enum { Off, Stop } turn;
    ReconnectWaitEnd end;
    std::vector<int> shown;
    double elapsed;
  };
  const Case cases[] = {
      {"runs out", 0, Case::Off, ReconnectWaitEnd::TryAgain, {4, 3, 2, 1}, 4},
      {"turned off", 2, Case::Off, ReconnectWaitEnd::TurnedOff, {4, 3}, 2},
      {"stopped", 1, Case::Stop, ReconnectWaitEnd::Stopped, {4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWaitClock clock;
    ReconnectSwitch reconnect(true, clock);
    clock.onWait = [&](int wait) {
      if (wait != c.turnAtWait) return;
      if (c.turn == Case::Off) reconnect.setEnabled(false);
      if (c.turn == Case::Stop) reconnect.stop();
    };
    std::vector<int> shown;
    EXPECT_EQ(reconnect.wait(4s, [&](int s) { shown.push_back(s); }), c.end);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(clock.secondsSinceStart(), c.elapsed);
  }
}

TEST(ReconnectSwitch, OffOrStoppedBeforeTheWaitDoesNotWait) {
  FakeWaitClock clock;
  ReconnectSwitch off(false, clock);
  EXPECT_EQ(off.wait(1s, nullptr), ReconnectWaitEnd::TurnedOff);
  ReconnectSwitch stopped(true, clock);
  stopped.stop();
  EXPECT_EQ(stopped.wait(1s, nullptr), ReconnectWaitEnd::Stopped);
  // A stop wins over off: the program is ending, no box comes.
  stopped.setEnabled(false);
  EXPECT_EQ(stopped.wait(1s, nullptr), ReconnectWaitEnd::Stopped);
  EXPECT_EQ(clock.waits, 0);
}

TEST(ReconnectSwitch, AStopFromAnotherThreadEndsAWaitOnTheSteadyClock) {
  ReconnectSwitch reconnect(true);
  std::promise<void> counting;
  auto waited = std::async(std::launch::async, [&] {
    return reconnect.wait(3600s, [&](int s) {
      if (s == 3600) counting.set_value();
    });
  });
  ASSERT_EQ(counting.get_future().wait_for(kHangGuard), std::future_status::ready);
  reconnect.stop();
  ASSERT_EQ(waited.wait_for(kHangGuard), std::future_status::ready) << "the wait went on";
  EXPECT_EQ(waited.get(), ReconnectWaitEnd::Stopped);
}

const Bytes kHeader = markedFormatHeader(16, 8, FakeCodec::kFourcc);
Bytes stream(std::uint8_t fill) {
  return concat({record(kHeader), record(Bytes(600, fill))});
}
const Bytes kZeroSizeRecord = {0, 0, 0, 0};

// One behaviour per connect, in order; past the list every connect is refused. Each connect is
// logged with the clock's time; `onConnect` runs first with its number (from 1).
class ScriptedNetwork : public Network {
 public:
  struct Connection {
    enum { Refused, Streams, Hangs } mode;
    Bytes bytes;  // Streams: sent, then the stream ends
  };
  ScriptedNetwork(std::vector<Connection> script, FakeWaitClock* clock)
      : script_(script.begin(), script.end()), clock_(clock) {}

  std::unique_ptr<ByteStream> connect(const std::string&, std::uint16_t) override {
    ++connects;
    if (clock_) connectTimes.push_back(clock_->secondsSinceStart());
    if (onConnect) onConnect(connects);
    if (script_.empty()) return nullptr;
    Connection next = std::move(script_.front());
    script_.pop_front();
    if (next.mode == Connection::Hangs) {
      hanging.set_value();
      std::unique_lock lock(mutex_);
      cancelledChanged_.wait(lock, [this] { return cancelled_; });
      return nullptr;
    }
    if (next.mode == Connection::Refused) return nullptr;
    return std::make_unique<Stream>(std::move(next.bytes));
  }
  void cancel() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    cancelledChanged_.notify_all();
  }

  int connects = 0;
  std::vector<double> connectTimes;
  std::function<void(int)> onConnect;
  std::promise<void> hanging;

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
  std::deque<Connection> script_;
  FakeWaitClock* clock_;
  std::mutex mutex_;
  std::condition_variable cancelledChanged_;
  bool cancelled_ = false;
};

struct ReconnectRun {
  EventLog log;
  FakeHost host{log};
  StreamStats stats;
  FakeWaitClock clock;
  ScriptedNetwork* network = nullptr;
  FakeSnapshotWriter* snapshots = nullptr;
  FakeCodec* codec = nullptr;

  PlatformSet platform(std::vector<ScriptedNetwork::Connection> script, bool fakeClock = true) {
    PlatformSet set;
    set.makeNetwork = [this, script, fakeClock] {
      auto made = std::make_unique<ScriptedNetwork>(script, fakeClock ? &clock : nullptr);
      network = made.get();
      return made;
    };
    set.makeTraceSink = [this](bool) { return std::make_unique<RecordingTrace>(log); };
    set.makeSnapshotFolder = [this] {
      auto made = std::make_unique<FakeSnapshotWriter>(log);
      snapshots = made.get();
      return made;
    };
    set.makeCodec = [this] {
      auto made = std::make_unique<FakeCodec>(log);
      codec = made.get();
      return made;
    };
    return set;
  }
  ViewerSessionSettings settings(bool fakeClock = true) {
    ViewerSessionSettings s{"127.0.0.1", kVideoPort, false, [] {}};
    s.reconnect = true;
    if (fakeClock) s.reconnectClock = &clock;
    return s;
  }
};

using Connection = ScriptedNetwork::Connection;

// A server that goes away in one way or another, again and again; the switch is turned off
// while the last connect is being made, so its failure is the one box.
struct LossCase {
  const char* name;
  std::vector<Connection> script;
  std::vector<double> connectTimes;
  const char* message;
  std::size_t codecSessions;
};

class ReconnectAfter : public ::testing::TestWithParam<LossCase> {};

TEST_P(ReconnectAfter, TriesAgainOnTheBackoffWithNoBoxUntilTurnedOff) {
  const LossCase& c = GetParam();
  ReconnectRun run;
  ViewerSession session(run.platform(c.script), run.settings());
  const int last = int(c.connectTimes.size());
  run.network->onConnect = [&](int n) {
    if (n == last) session.setReconnect(false);
  };
  session.start(run.host, run.stats);
  EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
  EXPECT_EQ(run.network->connectTimes, c.connectTimes);
  EXPECT_EQ(run.log.only("message:"),
            std::vector<std::string>{std::string("message:") + c.message});
  // Each stream that came began with its header again; each that sent a frame decoded it in a
  // codec session of its own.
  EXPECT_EQ(run.log.only("codec:open").size(), c.codecSessions);
  EXPECT_EQ(run.codec->inFormats.size(), c.codecSessions);
  EXPECT_EQ(run.log.only("status:").back(), "status:");
  // Every connect after the first counts as a reconnection.
  EXPECT_EQ(run.stats.read().reconnections, c.connectTimes.size() - 1);
  session.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Losses, ReconnectAfter,
    ::testing::Values(LossCase{"NeverAnswers",
                               std::vector<Connection>(7, {Connection::Refused, {}}),
                               {0, 1, 3, 7, 15, 25, 35},
                               "127.0.0.1 連線失敗!",
                               0},
                      // A frame starts the waits again; a connection with no frame does not.
                      LossCase{"ServerEnds",
                               {{Connection::Streams, stream(0x11)},
                                {Connection::Refused, {}},
                                {Connection::Streams, concat({record(kHeader)})},
                                {Connection::Streams, stream(0x22)},
                                {Connection::Streams, stream(0x33)}},
                               {0, 1, 3, 7, 8},
                               "連線中斷",
                               3},
                      LossCase{"MalformedStream",
                               {{Connection::Streams, concat({stream(0x11), kZeroSizeRecord})},
                                {Connection::Streams, kZeroSizeRecord},
                                {Connection::Streams, concat({stream(0x22), kZeroSizeRecord})}},
                               {0, 1, 3},
                               "接收格式錯誤",
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReconnectSession, TurnedOffWhileWaitingShowsTheLostConnectionsBox) {
  ReconnectRun run;
  ViewerSession session(run.platform({{Connection::Streams, stream(0x11)}}), run.settings());
  // The second wait's first second: the count went 1 (first wait), then 2.
  run.clock.onWait = [&](int wait) {
    if (wait == 2) session.setReconnect(false);
  };
  session.start(run.host, run.stats);
  EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
  EXPECT_EQ(run.network->connects, 2);
  EXPECT_EQ(
      run.log.only("status:"),
      (std::vector<std::string>{"status:連線中… 127.0.0.1", "status:", "status:重新連線中… 1 秒",
                                "status:連線中… 127.0.0.1", "status:重新連線中… 2 秒", "status:"}));
  // The box of the connection lost last: the refused connect, not the ended stream.
  EXPECT_EQ(run.log.only("message:"), std::vector<std::string>{"message:127.0.0.1 連線失敗!"});
  EXPECT_FALSE(session.reconnecting());
  // The wait turned off tried nothing more.
  EXPECT_EQ(run.stats.read().reconnections, 1u);
}

TEST(ReconnectSession, ASnapshotAskedWhileDisconnectedIsOfTheFirstFrameAfter) {
  ReconnectRun run;
  ViewerSession session(run.platform({{Connection::Streams, stream(0x11)},
                                      {Connection::Refused, {}},
                                      {Connection::Streams, stream(0x77)}}),
                        run.settings());
  run.clock.onWait = [&](int wait) {
    if (wait == 1) session.snapshotRequested() = true;
  };
  run.network->onConnect = [&](int n) {
    if (n == 4) session.setReconnect(false);
  };
  session.start(run.host, run.stats);
  EXPECT_EQ(session.waitForEnd(), 0xFFFFFFFFu);
  ASSERT_EQ(run.snapshots->files.size(), 1u);
  const Bytes& file = run.snapshots->files.begin()->second;
  // The pixels after the file's 54 bytes of headers are the frame of the second stream.
  ASSERT_EQ(file.size(), 54u + 16 * 8 * 3);
  EXPECT_TRUE(std::all_of(file.begin() + 54, file.end(), [](std::uint8_t b) { return b == 0x77; }));
  EXPECT_FALSE(session.snapshotRequested().load());
}

// The window closed while the receive thread waits to try again, or connects again: stop()
// ends it with no box, on the steady clock.
class StopWhileReconnecting : public ::testing::TestWithParam<bool> {};

TEST_P(StopWhileReconnecting, EndsTheThreadWithNoBox) {
  const bool inConnect = GetParam();
  ReconnectRun run;
  std::vector<Connection> script{{Connection::Refused, {}}};
  if (inConnect) script.push_back({Connection::Hangs, {}});
  std::promise<void> waiting;
  bool waitingSet = false;
  run.host.onStatus = [&](const std::string& text) {
    if (!inConnect && !waitingSet && text.starts_with("重新連線中")) {
      waitingSet = true;
      waiting.set_value();
    }
  };
  ViewerSessionSettings settings = run.settings(false);
  ViewerSession session(run.platform(script, false), std::move(settings));
  session.start(run.host, run.stats);
  std::future<void> reached = inConnect ? run.network->hanging.get_future() : waiting.get_future();
  ASSERT_EQ(reached.wait_for(kHangGuard), std::future_status::ready);
  auto stopped = std::async(std::launch::async, [&] { session.stop(); });
  ASSERT_EQ(stopped.wait_for(kHangGuard), std::future_status::ready) << "stop() did not return";
  EXPECT_TRUE(run.log.only("message:").empty());
  if (inConnect) {
    EXPECT_EQ(run.network->connects, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(States, StopWhileReconnecting, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "InAConnect" : "InAWait");
});

}  // namespace
}  // namespace lumora
