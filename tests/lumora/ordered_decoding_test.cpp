#include "lumora/core/ordered_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "lumora/core/frame_mailbox.h"

namespace lumora {
namespace {

// A test frame: its number, and what its decode does.
enum FrameFlag : std::uint8_t {
  kFails = 1,         // the decode fails
  kWaitsForNext = 2,  // the decode ends only after the next frame's has: it finishes late
  kSlow = 4,          // the decode does some work first
};

Payload testFrame(std::uint64_t id, std::uint8_t flags) {
  Payload p = Payload::allocate(16);
  std::memcpy(p.bytes.get(), &id, sizeof id);
  p.bytes[8] = flags;
  return p;
}

std::uint8_t pixelOf(std::uint64_t id) {
  return std::uint8_t(id % 251 + 1);
}  // never black

// What the sessions share: which frames are decoded, and how many decodes ran at once.
struct DecodeBoard {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::uint64_t> decoded;
  int running = 0;
  int mostRunning = 0;
  int waitsGivenUp = 0;
  std::atomic<int> sessionsAlive{0};
  std::atomic<int> unseen{0};
};

// A session that keeps no state between frames; frames take varying time, and some finish
// only after a later one.
class BoardSession final : public CodecSession {
 public:
  explicit BoardSession(DecodeBoard& board) : board_(board) { ++board_.sessionsAlive; }
  ~BoardSession() override { --board_.sessionsAlive; }
  bool decompress(std::span<const std::uint8_t>, std::span<std::uint8_t>) override { return false; }
  bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) override {
    std::uint64_t id = 0;
    std::memcpy(&id, frame.data(), sizeof id);
    const std::uint8_t flags = frame[8];
    std::unique_lock lock(board_.mutex);
    board_.mostRunning = std::max(board_.mostRunning, ++board_.running);
    if (flags & kWaitsForNext) {
      // A guard only: a fault that never decodes the next frame fails the test, not hangs it.
      if (!board_.changed.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return board_.decoded.count(id + 1) > 0; }))
        ++board_.waitsGivenUp;
    }
    lock.unlock();
    std::uint32_t work = 0;
    if (flags & kSlow)
      for (int i = 0; i < 200000; ++i) work = work * 31 + std::uint32_t(i);
    std::ranges::fill(picture.dib(), pixelOf(id));
    if (!picture.dib().empty() && work == 1) picture.dib()[0] = 0;  // keeps the loop
    lock.lock();
    --board_.running;
    board_.decoded.insert(id);
    board_.changed.notify_all();
    return !(flags & kFails);
  }
  bool decodeUnseen(std::span<const std::uint8_t> frame, DecodedPicture&) override {
    ++board_.unseen;
    std::uint64_t id = 0;
    std::memcpy(&id, frame.data(), sizeof id);
    std::lock_guard lock(board_.mutex);
    board_.decoded.insert(id);
    board_.changed.notify_all();
    return !(frame[8] & kFails);
  }
  bool keepsStateBetweenFrames() override { return false; }
  lumora::KeyFrame keyFrame(std::span<const std::uint8_t>) override {
    return lumora::KeyFrame::Unknown;
  }

 private:
  DecodeBoard& board_;
};

// The trace and the publisher's record in one list, as they were written.
class Recorder final : public TraceSink, public OrderedFramePublisher {
 public:
  struct Published {
    std::uint64_t sequence;
    int width, rows;
    bool allPixels;  // every byte is the frame's value, or black when it failed
    bool decoded;
  };

  void trace(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines.emplace_back(line);
  }
  void publish(OrderedFrame& frame) override {
    std::lock_guard lock(mutex_);
    const DecodedPicture& p = *frame.picture;
    const std::uint8_t want = frame.decoded ? pixelOf(frame.sequence) : 0;
    const bool all =
        !p.dib().empty() && std::ranges::all_of(p.dib(), [&](std::uint8_t b) { return b == want; });
    published.push_back({frame.sequence, p.width(), p.rows(), all, frame.decoded});
    lines.push_back("published " + std::to_string(frame.sequence) + "\n");
    if (snapshotRequested) {
      snapshotRequested = false;
      snapshots.push_back(frame.sequence);
    }
    mailbox.offer(frame.picture);
    publishedCount.store(published.size());
  }
  // Asks for a snapshot; returns how many frames were published before the request.
  std::size_t requestSnapshot() {
    std::lock_guard lock(mutex_);
    snapshotRequested = true;
    return published.size();
  }

  std::size_t snapshotCount() {
    std::lock_guard lock(mutex_);
    return snapshots.size();
  }

  FrameMailbox mailbox;
  std::vector<std::string> lines;
  std::vector<Published> published;
  std::vector<std::uint64_t> snapshots;
  std::atomic<std::size_t> publishedCount{0};

 private:
  std::mutex mutex_;
  bool snapshotRequested = false;
};

std::vector<std::unique_ptr<CodecSession>> sessions(DecodeBoard& board, int n) {
  std::vector<std::unique_ptr<CodecSession>> s;
  for (int i = 0; i < n; ++i) s.push_back(std::make_unique<BoardSession>(board));
  return s;
}

OrderedFrameTarget targetFor(Recorder& r, int width, int rows) {
  return {r.mailbox.lend(), width, rows, true};
}

// Frame i's flags in a flood: some finish late, some are slow, some fail.
std::uint8_t floodFlags(std::uint64_t i) {
  std::uint8_t f = 0;
  if (i % 3 == 0) f |= kWaitsForNext;
  if (i % 5 == 1) f |= kSlow;
  if (i % 7 == 4) f |= kFails;
  return f;
}

std::vector<std::string> expectedLines(std::uint64_t first, std::uint64_t end) {
  std::vector<std::string> want;
  for (std::uint64_t i = first; i < end; ++i) {
    want.push_back("received a frame\n");
    if (floodFlags(i) & kFails) want.push_back("Decompress error\n");
    want.push_back("published " + std::to_string(i) + "\n");
  }
  return want;
}

struct FloodCase {
  int workers;
  std::size_t maxInFlight;
};

class OrderedFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(OrderedFlood, TraceLinesAndPicturesInStreamOrderWithinTheBound) {
  const auto [workers, maxInFlight] = GetParam();
  DecodeBoard board;
  Recorder rec;
  constexpr std::uint64_t kFrames = 300;
  const std::uint64_t first = 1000;  // numbers need not start at 0
  {
    OrderedDecoding decoding(sessions(board, workers), maxInFlight, rec, rec);
    for (std::uint64_t i = 0; i < kFrames; ++i) {
      // The last frame has no next one to wait for.
      const std::uint8_t flags = i + 1 == kFrames ? 0 : floodFlags(first + i);
      ASSERT_TRUE(decoding.submit(first + i, testFrame(first + i, flags), targetFor(rec, 6, 3)));
      EXPECT_LE(i + 1 - rec.publishedCount.load(), decoding.maxInFlight());
    }
    decoding.drain();
    EXPECT_EQ(rec.publishedCount.load(), kFrames);
  }
  EXPECT_EQ(board.waitsGivenUp, 0);
  EXPECT_EQ(board.sessionsAlive.load(), 0);
  EXPECT_GE(board.mostRunning, 2);  // frames were decoded side by side
  EXPECT_LE(board.mostRunning, workers);

  std::vector<std::string> want = expectedLines(first, first + kFrames);
  if (floodFlags(first + kFrames - 1) & kFails)  // the last was sent without its flags
    want.erase(want.end() - 2);
  EXPECT_EQ(rec.lines, want);
  ASSERT_EQ(rec.published.size(), kFrames);
  for (std::uint64_t i = 0; i < kFrames; ++i) {
    const auto& p = rec.published[i];
    EXPECT_EQ(p.sequence, first + i);
    EXPECT_TRUE(p.allPixels) << "frame " << p.sequence;
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.rows, 3);
  }
  // The mailbox keeps the newest: the last frame.
  std::shared_ptr<DecodedPicture> newest = rec.mailbox.takeNewest();
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->sequence(), first + kFrames - 1);
}

INSTANTIATE_TEST_SUITE_P(Workers, OrderedFlood,
                         ::testing::Values(FloodCase{2, 2}, FloodCase{2, 6}, FloodCase{4, 4},
                                           FloodCase{4, 16}, FloodCase{7, 3}));

TEST(OrderedDecoding, FailingFrameIsPublishedBlackInItsPlace) {
  DecodeBoard board;
  Recorder rec;
  {
    OrderedDecoding decoding(sessions(board, 3), 4, rec, rec);
    // The failing frame finishes before the one ahead of it, which waits for it.
    decoding.submit(0, testFrame(0, kWaitsForNext), targetFor(rec, 5, 2));
    decoding.submit(1, testFrame(1, kFails), targetFor(rec, 5, 2));
    decoding.submit(2, testFrame(2, 0), targetFor(rec, 5, 2));
    decoding.drain();
  }
  ASSERT_EQ(rec.published.size(), 3u);
  EXPECT_TRUE(rec.published[0].decoded);
  EXPECT_FALSE(rec.published[1].decoded);
  EXPECT_TRUE(rec.published[1].allPixels);  // all black, at the frame's size
  EXPECT_EQ(rec.published[1].width, 5);
  EXPECT_EQ(rec.published[1].rows, 2);
  EXPECT_TRUE(rec.published[2].decoded);
  EXPECT_EQ(rec.lines,
            (std::vector<std::string>{"received a frame\n", "published 0\n", "received a frame\n",
                                      "Decompress error\n", "published 1\n", "received a frame\n",
                                      "published 2\n"}));
}

// Unseen frames pass only their trace line through the order, without a picture, unless their
// unseen decode fails: then they are published black like any failing frame.
TEST(OrderedDecoding, UnseenFramesPassOnlyTheirTraceLineInOrder) {
  DecodeBoard board;
  Recorder rec;
  const std::set<std::uint64_t> unseen = {1, 2, 3, 5, 8};
  {
    OrderedDecoding decoding(sessions(board, 3), 6, rec, rec);
    for (std::uint64_t i = 0; i < 10; ++i) {
      const bool u = unseen.count(i) > 0;
      std::uint8_t flags = i == 0 ? kWaitsForNext : 0;  // the first finishes after the unseen
      if (i == 5) flags |= kFails;
      OrderedFrameTarget target{u ? nullptr : rec.mailbox.lend(), 7, 2, true, u};
      ASSERT_TRUE(decoding.submit(i, testFrame(i, flags), std::move(target)));
    }
    decoding.drain();
  }
  EXPECT_EQ(board.waitsGivenUp, 0);
  EXPECT_EQ(board.unseen.load(), 5);
  std::vector<std::string> want;
  std::vector<std::uint64_t> published;
  for (std::uint64_t i = 0; i < 10; ++i) {
    want.push_back("received a frame\n");
    if (i == 5) want.push_back("Decompress error\n");
    if (unseen.count(i) && i != 5) continue;
    want.push_back("published " + std::to_string(i) + "\n");
    published.push_back(i);
  }
  EXPECT_EQ(rec.lines, want);
  ASSERT_EQ(rec.published.size(), published.size());
  for (std::size_t k = 0; k < published.size(); ++k) {
    EXPECT_EQ(rec.published[k].sequence, published[k]);
    EXPECT_TRUE(rec.published[k].allPixels);
    EXPECT_EQ(rec.published[k].width, 7);
  }
  EXPECT_FALSE(rec.published[2].decoded);  // frame 5, black
}

TEST(OrderedDecoding, SnapshotIsTheFirstFramePublishedAfterTheRequest) {
  DecodeBoard board;
  Recorder rec;
  std::vector<std::size_t> publishedBeforeRequest;
  constexpr std::uint64_t kFrames = 240;
  {
    OrderedDecoding decoding(sessions(board, 4), 8, rec, rec);
    for (std::uint64_t i = 0; i < kFrames; ++i) {
      const std::uint8_t flags = i + 1 == kFrames ? 0 : std::uint8_t(floodFlags(i) & ~kFails);
      decoding.submit(i, testFrame(i, flags), targetFor(rec, 4, 4));
      // Requests while frames are in flight, the next one after the last was taken.
      if (i % 20 == 10 && rec.snapshotCount() == publishedBeforeRequest.size())
        publishedBeforeRequest.push_back(rec.requestSnapshot());
    }
    decoding.drain();
  }
  ASSERT_FALSE(publishedBeforeRequest.empty());
  ASSERT_EQ(rec.snapshots.size(), publishedBeforeRequest.size());
  for (std::size_t k = 0; k < rec.snapshots.size(); ++k) {
    // Frames are numbered from 0, so the count published is the next frame's number.
    EXPECT_EQ(rec.snapshots[k], publishedBeforeRequest[k]);
    EXPECT_TRUE(rec.published[rec.snapshots[k]].allPixels);
  }
}

TEST(OrderedDecoding, SizeChangeWaitsForEveryFrameInFlight) {
  DecodeBoard board;
  Recorder rec;
  constexpr std::uint64_t kPerSize = 60;
  {
    OrderedDecoding decoding(sessions(board, 4), 6, rec, rec);
    std::uint64_t seq = 0;
    const int sizes[][2] = {{8, 4}, {16, 6}, {3, 9}};
    for (const auto& size : sizes) {
      for (std::uint64_t i = 0; i < kPerSize; ++i, ++seq) {
        const std::uint8_t flags = i + 1 == kPerSize ? 0 : floodFlags(seq);
        decoding.submit(seq, testFrame(seq, flags), targetFor(rec, size[0], size[1]));
      }
      decoding.drain();  // what a format header does before it is applied
      EXPECT_EQ(rec.publishedCount.load(), seq);
      rec.trace("received a frame header\n");
    }
  }
  ASSERT_EQ(rec.published.size(), 3 * kPerSize);
  const int sizes[][2] = {{8, 4}, {16, 6}, {3, 9}};
  for (std::uint64_t i = 0; i < rec.published.size(); ++i) {
    const auto& p = rec.published[i];
    EXPECT_EQ(p.sequence, i);
    EXPECT_EQ(p.width, sizes[i / kPerSize][0]) << "frame " << i;
    EXPECT_EQ(p.rows, sizes[i / kPerSize][1]) << "frame " << i;
    EXPECT_TRUE(p.allPixels) << "frame " << i;
  }
  // Each header's line follows the last line of the frames before it.
  std::size_t headers = 0;
  for (std::size_t k = 0; k < rec.lines.size(); ++k) {
    if (rec.lines[k] != "received a frame header\n") continue;
    ++headers;
    ASSERT_GT(k, 0u);
    EXPECT_EQ(rec.lines[k - 1], "published " + std::to_string(headers * kPerSize - 1) + "\n");
  }
  EXPECT_EQ(headers, 3u);
}

TEST(OrderedDecoding, StopWhileFramesAreInFlight) {
  DecodeBoard board;
  Recorder rec;
  std::vector<std::weak_ptr<DecodedPicture>> pictures;
  std::size_t publishedAtStop = 0;
  {
    OrderedDecoding decoding(sessions(board, 3), 8, rec, rec);
    for (std::uint64_t i = 0; i < 40; ++i) {
      OrderedFrameTarget target = targetFor(rec, 64, 48);
      pictures.push_back(target.picture);
      // Slow frames, with none waiting for a frame that will not come.
      decoding.submit(i, testFrame(i, kSlow), std::move(target));
    }
    decoding.stop();
    publishedAtStop = rec.publishedCount.load();
    EXPECT_FALSE(decoding.submit(40, testFrame(40, 0), targetFor(rec, 64, 48)));
    decoding.drain();                          // returns at once after a stop
    EXPECT_EQ(board.sessionsAlive.load(), 3);  // the sessions go with the object
  }
  EXPECT_EQ(board.sessionsAlive.load(), 0);
  EXPECT_EQ(rec.publishedCount.load(), publishedAtStop);  // nothing after stop
  // What was published is the start of the stream, in order.
  for (std::size_t i = 0; i < rec.published.size(); ++i) EXPECT_EQ(rec.published[i].sequence, i);
  // Frames dropped let go of their pictures: only the mailbox's newest and spare remain.
  // (The mailbox lends pictures again, so several frames may name one.)
  std::set<const DecodedPicture*> alive;
  for (auto& w : pictures)
    if (auto p = w.lock()) alive.insert(p.get());
  EXPECT_LE(alive.size(), 2u);
}

TEST(OrderedDecoding, StopWithoutFramesAndTwiceIsSafe) {
  DecodeBoard board;
  Recorder rec;
  OrderedDecoding decoding(sessions(board, 2), 2, rec, rec);
  decoding.stop();
  decoding.stop();
  EXPECT_TRUE(rec.lines.empty());
}

}  // namespace
}  // namespace lumora
