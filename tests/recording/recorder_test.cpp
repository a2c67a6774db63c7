// The recorder's rules against a folder and files that record what is asked of them: where a
// file starts and ends, the frames' ticks and key flags, the flushes, the names, the failures.
#include "lumora/core/recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// One call to a fake file's write as the file saw it: the frame's size, its first byte, and the
// tick and key flag the recorder passed.
struct Written {
  std::size_t size;
  std::uint8_t first;  // the frame's first byte, which the tests number frames by
  std::int64_t tick;
  bool key;
};

// Everything one created file received. The header is the format bytes given to create, and closed
// is set by close even when close reports failure.
struct FileLog {
  std::string name;
  Bytes header;
  std::vector<Written> frames;
  std::vector<std::size_t> flushedAfter;  // frames written when each flush came
  bool closed = false;
};

// Files that keep their log in the folder; a write, flush or close fails once the folder's
// `failAfter` frames have been written (over all files).
class FakeFolder : public RecordingFolder {
 public:
  std::vector<FileLog> files;
  // create reports nameTaken for any name in this map. It also adds each name it creates, so the
  // same name can never be created twice.
  std::map<std::string, bool> existing;  // names already taken
  // When set, create hands back a RecordingOpen with no file and nameTaken false.
  bool refuse = false;
  // Counts frames over all files, not per file, and is compared with written. SIZE_MAX never fails
  // in practice.
  std::size_t failAfter = SIZE_MAX;
  // close still marks the log closed, but returns false.
  bool failClose = false;
  std::size_t written = 0;

  // The failure messages the tests expect use this path for a refused create and for a write
  // error.
  std::string fullPath(const std::string& fileName) override { return "/videos/" + fileName; }
  // The taken-name check comes before refuse, so a taken name reports nameTaken even in a refusing
  // folder. Only a successful create logs a file.
  RecordingOpen create(const std::string& fileName, const RecordingFormat& format) override {
    RecordingOpen opened;
    if (existing.count(fileName)) {
      opened.nameTaken = true;
      return opened;
    }
    if (refuse) return opened;
    existing[fileName] = true;
    files.push_back({fileName, format.header, {}, {}, false});
    // The file keeps an index, not a pointer, into files. A later push_back for the next file may
    // reallocate the vector, and a pointer would then dangle.
    opened.file = std::make_unique<File>(*this, files.size() - 1);
    return opened;
  }

 private:
  struct File : RecordingFile {
    FakeFolder& folder;
    std::size_t index;
    File(FakeFolder& f, std::size_t i) : folder(f), index(i) {}
    // Looks the log up on each call, for the same reason the file stores an index.
    FileLog& log() { return folder.files[index]; }
    // The check comes before the count. With failAfter 3, frames 0 to 2 are logged and the fourth
    // write returns false. frame[0] is read from frames the tests always send non-empty.
    bool write(std::span<const std::uint8_t> frame, std::int64_t tick, bool key) override {
      if (folder.written >= folder.failAfter) return false;
      ++folder.written;
      log().frames.push_back({frame.size(), frame[0], tick, key});
      return true;
    }
    // Fails under the same condition as write. With failAfter 5, five frames go in and the flush
    // that follows the fifth fails. On success it records how many frames this file holds at that
    // moment.
    bool flush() override {
      if (folder.written >= folder.failAfter) return false;
      log().flushedAfter.push_back(log().frames.size());
      return true;
    }
    // Ignores failAfter, so only failClose makes completing a file fail.
    bool close() override {
      log().closed = true;
      return !folder.failClose;
    }
  };
};

// The extra bytes go right behind the serialized header. Equal arguments give equal bytes, which
// is how tests compare the header a file received.
Bytes header(std::int32_t width, std::int32_t height, std::uint32_t fourcc, Bytes extra = {}) {
  Bytes h(kBitmapInfoHeaderSize + extra.size());
  BitmapInfoHeader b;
  b.biSize = 40;
  b.biWidth = width;
  b.biHeight = height;
  b.biPlanes = 1;
  b.biBitCount = 24;
  b.biCompression = fourcc;
  serializeBitmapInfoHeader(b, h);
  std::copy(extra.begin(), extra.end(), h.begin() + kBitmapInfoHeaderSize);
  return h;
}

// All 600 bytes equal n, so a written frame's first byte tells which frame it was.
Bytes frameNumbered(std::uint8_t n) {
  return Bytes(600, n);
}

// Fills a tm by hand, with tm_year counted from 1900 and tm_mon from 0. For example, at(2026, 12,
// 17, 9, 5, 7) gives tm_year 126 and tm_mon 11. The remaining fields stay zero.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Each test gets a recorder over the fake folder, a clock that always returns now, and a failure
// sink that collects messages in order.
class RecorderTest : public ::testing::Test {
 protected:
  FakeFolder folder;
  std::vector<std::string> failures;
  // Gives the "20261217-090507" part of every expected name.
  std::tm now = at(2026, 12, 17, 9, 5, 7);
  std::string remoteIP = "10.0.0.5";
  std::unique_ptr<Recorder> recorder;
  // Zero point; every arrival a test passes is an offset from it.
  ArrivalTime t0{};

  void SetUp() override { make(); }
  // The lambdas capture this, so later changes to now and failures are seen. Tests that change
  // remoteIP or replace folder call make again before sending frames.
  void make() {
    recorder = std::make_unique<Recorder>(
        RecorderEnvironment{folder, remoteIP, [this] { return now; },
                            [this](const std::string& m) { failures.push_back(m); }});
  }
  // Key defaults to Unknown, which the recorder accepts as a starting frame.
  void send(std::uint8_t n, std::chrono::milliseconds arrival, KeyFrame key = KeyFrame::Unknown) {
    recorder->frame(frameNumbered(n), key, t0 + arrival);
  }
  std::vector<std::uint8_t> framesOf(const FileLog& f) {
    std::vector<std::uint8_t> ns;
    for (auto& w : f.frames) ns.push_back(w.first);
    return ns;
  }
};

// A name joins the server, the date, the time and ".avi". An attempt number is appended only from
// 2 on: attempt 1 has none, attempt 12 gives "-12".
TEST(RecordingNames, AfterTheServerAndTheLocalTime) {
  struct Case {
    std::string remoteIP;
    std::tm time;
    int attempt;
    std::string expected;
  } cases[] = {
      {"10.0.0.5", at(2026, 12, 17, 9, 5, 7), 1, "10.0.0.5-20261217-090507.avi"},
      {"camera.local", at(1999, 1, 1, 23, 59, 59), 1, "camera.local-19990101-235959.avi"},
      {"127.0.0.1", at(2026, 2, 3, 0, 0, 0), 2, "127.0.0.1-20260203-000000-2.avi"},
      {"127.0.0.1", at(2026, 2, 3, 0, 0, 0), 12, "127.0.0.1-20260203-000000-12.avi"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recordingFileName(c.remoteIP, c.time, c.attempt), c.expected);
}

TEST(RecordingNames, TitleCarriesTheMarkOnlyWhileRecording) {
  EXPECT_EQ(recordingTitle("遠端影像: 10.0.0.5", true), "遠端影像: 10.0.0.5 [錄影]");
  EXPECT_EQ(recordingTitle("遠端影像: 10.0.0.5", false), "遠端影像: 10.0.0.5");
}

// Frames before requestStart are dropped and create no file. The file is created at the first
// frame after the start, not at the request. recording() changes at once on this thread.
TEST_F(RecorderTest, NothingIsWrittenUntilAskedAndStopEndsTheFile) {
  recorder->formatHeader(header(320, 240, fourcc('M', 'J', 'P', 'G')));
  send(1, 0ms);
  EXPECT_TRUE(folder.files.empty());
  EXPECT_FALSE(recorder->recording());

  recorder->requestStart();
  EXPECT_TRUE(recorder->recording());
  send(2, 40ms);
  send(3, 80ms);
  recorder->requestStop();
  EXPECT_FALSE(recorder->recording());
  send(4, 120ms);
  ASSERT_EQ(folder.files.size(), 1u);
  EXPECT_EQ(folder.files[0].name, "10.0.0.5-20261217-090507.avi");
  EXPECT_EQ(folder.files[0].header, header(320, 240, fourcc('M', 'J', 'P', 'G')));
  EXPECT_EQ(framesOf(folder.files[0]), (std::vector<std::uint8_t>{2, 3}));
  EXPECT_TRUE(folder.files[0].closed);
  EXPECT_TRUE(failures.empty());
}

// Unknown is treated as a frame a player may start at, so it is written with key true, like Yes.
// No is written as false. A stream of No frames alone never creates a file.
TEST_F(RecorderTest, StartsAtTheFirstFrameAPlayerCanStartAt) {
  struct Case {
    std::vector<KeyFrame> keys;
    std::vector<std::uint8_t> recorded;  // the frames' numbers, 0 the first frame
    std::vector<bool> flags;
  } cases[] = {
      {{KeyFrame::No, KeyFrame::No, KeyFrame::Yes, KeyFrame::No, KeyFrame::Yes},
       {2, 3, 4},
       {true, false, true}},
      {{KeyFrame::Unknown, KeyFrame::Unknown}, {0, 1}, {true, true}},
      {{KeyFrame::No, KeyFrame::Unknown, KeyFrame::No}, {1, 2}, {true, false}},
      {{KeyFrame::No, KeyFrame::No}, {}, {}},
  };
  for (const Case& c : cases) {
    // Replacing the folder in place keeps the reference that make passes valid, and each case gets
    // a fresh recorder.
    folder = FakeFolder{};
    make();
    recorder->formatHeader(header(320, 240, fourcc('H', '2', '6', '4')));
    recorder->requestStart();
    for (std::size_t i = 0; i < c.keys.size(); ++i)
      send(std::uint8_t(i), std::chrono::milliseconds(40 * i), c.keys[i]);
    // Ends the file so each case is checked with its file complete.
    recorder->streamEnded();
    if (c.recorded.empty()) {
      EXPECT_TRUE(folder.files.empty());
      continue;
    }
    ASSERT_EQ(folder.files.size(), 1u);
    EXPECT_EQ(framesOf(folder.files[0]), c.recorded);
    std::vector<bool> flags;
    for (auto& w : folder.files[0].frames) flags.push_back(w.key);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(folder.files[0].frames[0].tick, 0);
  }
}

TEST_F(RecorderTest, TicksFollowArrivalTimesAndAlwaysAdvance) {
  recorder->formatHeader(header(320, 240, fourcc('M', 'J', 'P', 'G')));
  recorder->requestStart();
  // 10 ms ticks from the first frame; rounded to the nearest; a frame in the tick of the one
  // before, or earlier, takes the next tick.
  struct Step {
    std::chrono::milliseconds arrival;
    std::int64_t tick;
  } steps[] = {{1000ms, 0}, {1033ms, 3},  {1066ms, 7},  {1070ms, 8},
               {1071ms, 9}, {1060ms, 10}, {1600ms, 60}, {61004ms, 6000}};
  // Tracing the steps: 33 ms is 3.3 ticks and rounds to 3. 66 ms rounds to 7. 70 ms gives 7, which
  // equals the previous tick, so it becomes 8. 1060 ms is earlier than the frame before, so it
  // takes 10. 60004 ms gives 6000.
  for (std::size_t i = 0; i < std::size(steps); ++i) send(std::uint8_t(i), steps[i].arrival);
  ASSERT_EQ(folder.files.size(), 1u);
  ASSERT_EQ(folder.files[0].frames.size(), std::size(steps));
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(folder.files[0].frames[i].tick, steps[i].tick) << "frame " << i;
}

TEST_F(RecorderTest, FlushesOnceASecondOfArrivalTimeHasPassed) {
  recorder->formatHeader(header(320, 240, fourcc('M', 'J', 'P', 'G')));
  recorder->requestStart();
  // Frames every 300 ms, then a pause of 5 s, then two more.
  std::vector<std::chrono::milliseconds> arrivals;
  // Frames at 0, 300, …, 2700 ms. A flush comes at the first frame more than a second past the
  // last flush (or past the first frame). 900 ms is not enough, but 1200 ms is.
  for (int i = 0; i < 10; ++i) arrivals.push_back(std::chrono::milliseconds(300 * i));
  arrivals.push_back(7700ms);
  arrivals.push_back(7800ms);
  for (std::size_t i = 0; i < arrivals.size(); ++i) send(std::uint8_t(i), arrivals[i]);
  ASSERT_EQ(folder.files.size(), 1u);
  // After the frames at 1200, 2400 and 7700 ms: never more than a second unflushed.
  EXPECT_EQ(folder.files[0].flushedAfter, (std::vector<std::size_t>{5, 9, 11}));
}

// Repeating a header byte for byte keeps the file open. Any difference, including extra bytes
// alone, closes the file. Frames are then dropped until a Yes. The clock stays fixed, so new files
// take attempts 2 and 3.
TEST_F(RecorderTest, AChangedFormatEndsTheFileAndTheNextKeyFrameStartsAnother) {
  const Bytes small = header(320, 240, fourcc('H', '2', '6', '4'));
  const Bytes large = header(640, 480, fourcc('H', '2', '6', '4'));
  recorder->requestStart();
  recorder->formatHeader(small);
  send(1, 0ms, KeyFrame::Yes);
  send(2, 40ms, KeyFrame::No);
  recorder->formatHeader(small);  // the same bytes again: the same file
  send(3, 80ms, KeyFrame::No);
  recorder->formatHeader(large);
  send(4, 120ms, KeyFrame::No);
  send(5, 160ms, KeyFrame::Yes);
  send(6, 200ms, KeyFrame::No);
  recorder->formatHeader(header(640, 480, fourcc('H', '2', '6', '4'), {1, 2, 3}));
  send(7, 240ms, KeyFrame::Yes);
  recorder->streamEnded();

  ASSERT_EQ(folder.files.size(), 3u);
  EXPECT_EQ(folder.files[0].name, "10.0.0.5-20261217-090507.avi");
  EXPECT_EQ(folder.files[1].name, "10.0.0.5-20261217-090507-2.avi");
  EXPECT_EQ(folder.files[2].name, "10.0.0.5-20261217-090507-3.avi");
  EXPECT_EQ(framesOf(folder.files[0]), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(framesOf(folder.files[1]), (std::vector<std::uint8_t>{5, 6}));
  EXPECT_EQ(framesOf(folder.files[2]), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(folder.files[1].header, large);
  EXPECT_EQ(folder.files[1].frames[0].tick, 0);
  for (auto& f : folder.files) EXPECT_TRUE(f.closed);
  EXPECT_TRUE(recorder->recording());
}

// The end of a stream closes the file but leaves recording on. Frames are ignored until a header
// arrives, and then until a key frame.
TEST_F(RecorderTest, ANewConnectionStartsANewFileAtItsFirstKeyFrame) {
  const Bytes h = header(320, 240, fourcc('H', '2', '6', '4'));
  recorder->requestStart();
  recorder->formatHeader(h);
  send(1, 0ms, KeyFrame::Yes);
  recorder->streamEnded();
  EXPECT_TRUE(folder.files[0].closed);
  send(2, 100ms, KeyFrame::Yes);  // a frame before the new connection's header: not recorded
  recorder->formatHeader(h);
  send(3, 5000ms, KeyFrame::No);
  send(4, 5040ms, KeyFrame::Yes);
  ASSERT_EQ(folder.files.size(), 2u);
  EXPECT_EQ(framesOf(folder.files[1]), (std::vector<std::uint8_t>{4}));
  EXPECT_TRUE(recorder->recording());
}

// Tries attempt 1, then 2, then 3, and creates the first name not taken.
TEST_F(RecorderTest, NamesAlreadyTakenAreNeverReplaced) {
  folder.existing["10.0.0.5-20261217-090507.avi"] = true;
  folder.existing["10.0.0.5-20261217-090507-2.avi"] = true;
  recorder->formatHeader(header(320, 240, 0));
  recorder->requestStart();
  send(1, 0ms);
  ASSERT_EQ(folder.files.size(), 1u);
  EXPECT_EQ(folder.files[0].name, "10.0.0.5-20261217-090507-3.avi");
}

// A server name with a slash, or "..", stops before create is called, so the message carries the
// bare file name. A refused create carries the folder's full path. Two frames give only one
// message.
TEST_F(RecorderTest, ANameThatIsNotPlainOrAFolderThatRefusesStopsWithTheMessage) {
  struct Case {
    std::string remoteIP;
    bool refuse;
    std::string message;
  } cases[] = {
      {"a/b", false, "錄影無法儲存至 a/b-20261217-090507.avi"},
      {"..", false, "錄影無法儲存至 ..-20261217-090507.avi"},
      {"10.0.0.5", true, "錄影無法儲存至 /videos/10.0.0.5-20261217-090507.avi"},
  };
  for (const Case& c : cases) {
    folder = FakeFolder{};
    folder.refuse = c.refuse;
    failures.clear();
    // Must be set before make, which builds the recorder's environment.
    remoteIP = c.remoteIP;
    make();
    recorder->formatHeader(header(320, 240, 0));
    recorder->requestStart();
    send(1, 0ms);
    send(2, 40ms);
    EXPECT_TRUE(folder.files.empty()) << c.remoteIP;
    EXPECT_EQ(failures, (std::vector<std::string>{c.message}));
    EXPECT_FALSE(recorder->recording());
  }
}

// With failAfter 3, frames 0 to 2 are written. With failAfter 5, frames 0 to 4 (up to 1200 ms) are
// written and the flush fails. With failClose, all 8 are written and the close at the stop fails.
// Frames 8 to 11 after a failure add nothing to the file and no second message.
TEST_F(RecorderTest, AWriteErrorStopsTheRecordingWithOneMessageNamingTheFile) {
  struct Case {
    std::size_t failAfter;  // frames written before writes fail
    bool failClose;
    std::size_t frames;  // frames in the file
  } cases[] = {
      {3, false, 3},        // a frame's write fails
      {5, false, 5},        // the flush after the frame at 1200 ms fails
      {SIZE_MAX, true, 8},  // completing the file at the stop fails
  };
  for (const Case& c : cases) {
    folder = FakeFolder{};
    folder.failAfter = c.failAfter;
    folder.failClose = c.failClose;
    failures.clear();
    make();
    recorder->formatHeader(header(320, 240, fourcc('M', 'J', 'P', 'G')));
    recorder->requestStart();
    for (int i = 0; i < 8; ++i) send(std::uint8_t(i), std::chrono::milliseconds(300 * i));
    // Only this case stops by request. In the others the failure itself ends the recording.
    if (c.failClose) recorder->requestStop();
    for (int i = 8; i < 12; ++i) send(std::uint8_t(i), std::chrono::milliseconds(300 * i));
    ASSERT_EQ(folder.files.size(), 1u);
    EXPECT_EQ(folder.files[0].frames.size(), c.frames);
    EXPECT_EQ(failures,
              (std::vector<std::string>{"錄影無法儲存至 /videos/10.0.0.5-20261217-090507.avi"}));
    EXPECT_FALSE(recorder->recording());
    EXPECT_TRUE(recorder->currentPath().empty());
  }
}

TEST_F(RecorderTest, ALongRecordingGoesOnInTheNextFileAtAKeyFrame) {
  recorder->formatHeader(header(320, 240, fourcc('H', '2', '6', '4')));
  recorder->requestStart();
  // 64 MiB each, so the 17 frames in the first file total 1,140,850,688 bytes.
  const Bytes big(64u << 20, 9);
  recorder->frame(big, KeyFrame::Yes, t0);
  for (int i = 1; i < 16; ++i) recorder->frame(big, KeyFrame::No, t0 + i * 40ms);
  // Still written to the first file: a split waits for a key frame. The Yes frame after it opens
  // the second file.
  recorder->frame(big, KeyFrame::No, t0 + 16 * 40ms);  // past the limit, but no key frame
  EXPECT_EQ(folder.files.size(), 1u);
  recorder->frame(big, KeyFrame::Yes, t0 + 17 * 40ms);
  ASSERT_EQ(folder.files.size(), 2u);
  EXPECT_EQ(folder.files[0].frames.size(), 17u);
  EXPECT_TRUE(folder.files[0].closed);
  EXPECT_EQ(folder.files[1].frames.size(), 1u);
  EXPECT_EQ(folder.files[1].name, "10.0.0.5-20261217-090507-2.avi");
}

// Each request is joined before the next frame, so frame() never runs concurrently here. The
// effect is seen through the file opened or closed at that next frame.
TEST_F(RecorderTest, RequestsFromAnotherThreadTakeEffectAtTheNextFrame) {
  recorder->formatHeader(header(320, 240, fourcc('M', 'J', 'P', 'G')));
  std::thread ui([this] { recorder->requestStart(); });
  ui.join();
  send(1, 0ms);
  EXPECT_EQ(folder.files.size(), 1u);
  std::thread stop([this] { recorder->requestStop(); });
  stop.join();
  send(2, 40ms);
  EXPECT_TRUE(folder.files[0].closed);
}

}  // namespace
}  // namespace lumora
