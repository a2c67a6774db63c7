// The display with frames decoded side by side: what the host and the trace see is what they
// see when every frame is decoded on the receive thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "fakes.h"
#include "lumora/core/display.h"
#include "stream_records.h"

namespace lumora {
namespace {

using namespace lumora::testing;

// A frame: byte 0 the picture's value, byte 1 how long its decode works, byte 2 set when it
// fails, byte 3 set when it must finish only after the next frame (while frames may overlap).
Bytes frameOf(std::uint8_t value, std::uint8_t work, bool fails, bool waitsForNext) {
  Bytes f(600, 0x11);
  f[0] = value;
  f[1] = work;
  f[2] = fails;
  f[3] = waitsForNext;
  return f;
}

// A codec whose sessions keep no state between frames (unless told they do) and record the
// threads they decode on.
class IntraCodec final : public Codec {
 public:
  struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::uint8_t> decoded;
    std::set<std::thread::id> threads;
    int locates = 0;
    int waitsGivenUp = 0;
  };

  explicit IntraCodec(bool keepsState, bool framesMayOverlap)
      : keepsState_(keepsState), overlap_(framesMayOverlap) {}

  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t>,
                                       std::span<const std::uint8_t>) override {
    std::lock_guard lock(board.mutex);
    ++board.locates;
    return std::make_unique<Session>(*this);
  }

  Board board;

 private:
  struct Session final : CodecSession {
    IntraCodec& codec;
    explicit Session(IntraCodec& c) : codec(c) {}
    bool decompress(std::span<const std::uint8_t>, std::span<std::uint8_t>) override {
      return false;
    }
    bool decode(std::span<const std::uint8_t> f, DecodedPicture& p) override {
      Board& b = codec.board;
      std::unique_lock lock(b.mutex);
      b.threads.insert(std::this_thread::get_id());
      if (codec.overlap_ && f[3] && !b.changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return b.decoded.count(std::uint8_t(f[0] + 1)) > 0;
          }))
        ++b.waitsGivenUp;  // a guard: a fault fails the test instead of hanging it
      lock.unlock();
      std::uint32_t work = 0;
      for (int i = 0; i < f[1] * 2000; ++i) work = work * 31 + std::uint32_t(i);
      std::ranges::fill(p.dib(), std::uint8_t(f[0] + (work == 1)));
      lock.lock();
      b.decoded.insert(f[0]);
      b.changed.notify_all();
      return !f[2];
    }
    bool decodeUnseen(std::span<const std::uint8_t> f, DecodedPicture&) override {
      std::lock_guard lock(codec.board.mutex);
      codec.board.decoded.insert(f[0]);
      codec.board.changed.notify_all();
      return !f[2];
    }
    bool keepsStateBetweenFrames() override { return codec.keepsState_; }
    lumora::KeyFrame keyFrame(std::span<const std::uint8_t>) override {
      return lumora::KeyFrame::Unknown;
    }
  };

  bool keepsState_;
  bool overlap_;
};

struct Played {
  std::vector<std::string> events;
  std::vector<PresentedFrame> frames;
  int locates;
  std::size_t threads;
  int waitsGivenUp;
};

// A stream of two sizes, with a header of the same size but other bytes between, frames that
// fail, take varying time and finish out of order.
Played play(unsigned workers, bool keepsState) {
  EventLog log;
  RecordingTrace trace{log};
  FakeHost host{log};
  FakeSnapshotWriter writer{log};
  std::atomic<bool> snapshotRequested{false};
  IntraCodec codec(keepsState, workers >= 2 && !keepsState);
  {
    Display display({host, trace, codec, writer, snapshotRequested, "127.0.0.1"});
    display.decodeFramesSideBySide(workers);
    const std::uint32_t fake = testsupport::fourcc("FAKE");
    const Bytes headers[] = {testsupport::formatHeader(8, 4, fake),
                             testsupport::markedFormatHeader(8, 4, fake),
                             testsupport::formatHeader(5, -3, fake)};
    std::uint8_t value = 1;
    for (const Bytes& h : headers) {
      EXPECT_TRUE(display.ApplyFormatHeader(payloadOf(h)));
      for (int i = 0; i < 40; ++i, ++value) {
        const bool last = i == 39;
        // Now and then the painter is behind with a later frame arriving: the frame is unseen.
        host.wantsPicture = value % 4 != 2;
        EXPECT_TRUE(display.ShowFrame(
            payloadOf(frameOf(value, value % 5 * 7, value % 9 == 4, !last && value % 3 == 0)),
            !last));
      }
    }
  }
  return {log.snapshot(), host.frames, codec.board.locates, codec.board.threads.size(),
          codec.board.waitsGivenUp};
}

TEST(DisplaySideBySide, SameTraceHostCallsAndPicturesAsOneByOne) {
  const Played one = play(0, false);
  const Played side = play(3, false);
  EXPECT_EQ(side.waitsGivenUp, 0);
  EXPECT_EQ(one.threads, 1u);
  EXPECT_GE(side.threads, 2u);     // frames finished out of order on several threads
  EXPECT_EQ(side.locates, 3 * 3);  // three sessions for each header of other bytes
  EXPECT_EQ(side.events, one.events);
  ASSERT_EQ(side.frames.size(), one.frames.size());
  ASSERT_EQ(one.frames.size(), 120u - 30u + 3u);  // unseen frames that failed are drawn black
  for (std::size_t i = 0; i < one.frames.size(); ++i) {
    EXPECT_EQ(side.frames[i].width, one.frames[i].width) << i;
    EXPECT_EQ(side.frames[i].height, one.frames[i].height) << i;
    EXPECT_EQ(side.frames[i].pixels, one.frames[i].pixels) << i;
  }
}

TEST(DisplaySideBySide, SessionsThatKeepStateDecodeOnTheReceiveThread) {
  const Played one = play(0, true);
  const Played side = play(3, true);
  EXPECT_EQ(side.threads, 1u);
  EXPECT_EQ(side.locates, 3);  // one session a header of other bytes, as one by one
  EXPECT_EQ(side.events, one.events);
  EXPECT_EQ(side.frames.size(), one.frames.size());
}

}  // namespace
}  // namespace lumora
