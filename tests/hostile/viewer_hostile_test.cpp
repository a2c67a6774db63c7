// The real Lumora against hostile camera servers on the fixed video port, each on a private X
// display: servers that trickle or stall, absurd lengths, storms of format changes, frames of
// random bytes for every codec, and a long run of records whose memory must stay flat.
// Every row ends with the main window closed: the process must end at once, with status 0 and
// no sanitizer report (leaks included, in sanitizer builds).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "child_process.h"
#include "hostile_streams.h"
#include "scripted_peer.h"
#include "x_helpers.h"
#include "x_windows.h"
#include "xvfb.h"

namespace lumora {
namespace {

using namespace testsupport;

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::exitCode;

constexpr std::uint16_t kVideoPort = 9046;
const std::string kTitle = "遠端影像: 127.0.0.1";
// A message box carries the program's name as its caption.
const std::string kMessageCaption = "Lumora";

// An uncompressed 24-bit frame of this size: rows padded to 4 bytes, at least 500 bytes.
Bytes rawFrame(int width, int height, std::uint8_t value) {
  Bytes frame(std::size_t((width * 3 + 3) / 4 * 4) * std::size_t(height < 0 ? -height : height),
              value);
  if (frame.size() < 500) frame.resize(500, 0);
  return frame;
}

// The outer size of the main window for a frame size.
struct WindowSize {
  int width, height;
};
WindowSize windowFor(int frameWidth, int frameHeight) {
  return {frameWidth + 7, frameHeight + 50};
}

enum class Ends { StillShowing, FormatError };

struct ViewerRow {
  const char* name;
  Script script;  // ends once the viewer is in the state the row checks; may keep sending
  Ends ends;
  std::optional<WindowSize> window;  // the main window's size once the script is done
};

const std::vector<ViewerRow>& viewerRows() {
  static const std::vector<ViewerRow> rows = {
      {"OneByteEvery100ms", testing::trickle(formatHeader(320, 240, fourcc("MJPG")), 100ms),
       Ends::StillShowing, windowFor(320, 240)},
      {"StallInsideAFrame",
       testing::stallInsideAFrame(formatHeader(320, 240, fourcc("MJPG")), 0xFF), Ends::StillShowing,
       windowFor(320, 240)},
      {"LengthOfAllBits", testing::frameClaiming(0xFFFFFFFFu), Ends::FormatError,
       windowFor(64, 48)},
      {"LengthJustAboveTheCap", testing::frameClaiming(64u * 1024 * 1024 + 1), Ends::FormatError,
       windowFor(64, 48)},
      {"StormOfFormatHeadersEachANewSize",
       [](Peer& peer) {
         Bytes stream;
         for (int i = 0; i < 600; ++i)
           append(stream, record(formatHeader(17 + i % 301, (i % 2 ? 1 : -1) * (9 + i % 211),
                                              fourcc("MJPG"))));
         append(stream, record(formatHeader(320, 240, fourcc("MJPG"))));
         peer.send(stream);
       },
       Ends::StillShowing, windowFor(320, 240)},
      {"SizeChangeOnEveryFrame",
       [](Peer& peer) {
         Bytes stream;
         for (int i = 0; i < 200; ++i) {
           const int w = 5 + i % 97, h = (i % 3 ? 1 : -1) * (3 + i % 61);
           append(stream, record(formatHeader(w, h, 0)));
           append(stream, record(rawFrame(w, h, std::uint8_t(i))));
         }
         append(stream, record(formatHeader(320, 240, 0)));
         append(stream, record(rawFrame(320, 240, 0x80)));
         peer.send(stream);
       },
       Ends::StillShowing, windowFor(320, 240)},
  };
  return rows;
}

// Frames of random bytes in each codec's format, then a header of another size: the viewer
// must still be reading records after the garbage.
std::vector<ViewerRow> randomFrameRows() {
  std::vector<ViewerRow> rows;
  for (const char* code : {"MJPG", "H264", "FMP4", "XVID", "\0\0\0\0"}) {
    const std::uint32_t compression = fourcc(code);
    rows.push_back({code[0] ? code : "Uncompressed",
                    testing::garbageFrames(formatHeader(64, 48, compression),
                                           formatHeader(320, 240, compression)),
                    Ends::StillShowing, windowFor(320, 240)});
  }
  return rows;
}

struct ViewerRun {
  testsupport::XvfbDisplay xvfb;
  std::unique_ptr<ChildProcess> viewer;
  std::unique_ptr<testsupport::XWindows> x;
  std::optional<unsigned long> window;

  // Starts the viewer against whatever listens on the video port; false when it shows no
  // main window.
  bool start() {
    if (!xvfb.ok()) return false;
    viewer = std::make_unique<ChildProcess>(
        std::vector<std::string>{LUMORA_BINARY},
        std::vector<std::string>{xvfb.envEntry(), "QT_QPA_PLATFORM=xcb",
                                 "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS,
                                 // Freed blocks are reused at once, so resident memory shows
                                 // what the program holds, not the sanitizer's quarantine.
                                 "ASAN_OPTIONS=quarantine_size_mb=1"},
        "/tmp");
    ignoreXErrors();
    x = std::make_unique<testsupport::XWindows>(xvfb.name());
    if (!x->ok()) return false;
    window = x->waitForWindow(kTitle, 20s);
    return window.has_value();
  }

  bool waitForWindowSize(WindowSize size, std::chrono::milliseconds timeout = 10s) {
    for (auto waited = 0ms; waited < timeout; waited += 10ms) {
      auto g = x->geometry(*window);
      if (g && g->width == size.width && g->height == size.height) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Closes the main window as a window manager does: the process ends with status 0 and no
  // sanitizer report.
  void closeAndExpectCleanExit() {
    x->requestClose(*window);
    auto status = viewer->waitFor(10s);
    ASSERT_TRUE(status.has_value()) << "the viewer did not end after its window was closed";
    EXPECT_EQ(exitCode(*status), 0) << viewer->stderrText();
    EXPECT_EQ(viewer->stderrText().find("Sanitizer"), std::string::npos) << viewer->stderrText();
  }
};

void PrintTo(const ViewerRow& row, std::ostream* os) {
  *os << row.name;
}

class ViewerAgainstHostileServer : public ::testing::TestWithParam<ViewerRow> {};

TEST_P(ViewerAgainstHostileServer, StaysResponsiveAndClosesAtOnce) {
  const ViewerRow& row = GetParam();
  ScriptedServer server(kVideoPort, row.script);
  ASSERT_TRUE(server.listening());
  ViewerRun run;
  ASSERT_TRUE(run.start()) << (run.viewer ? run.viewer->stderrText() : "");
  for (int i = 0; i < 3000 && !server.scriptDone(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(server.scriptDone());
  if (row.window) {
    EXPECT_TRUE(run.waitForWindowSize(*row.window))
        << "the records were not all handled: " << run.viewer->stderrText();
  }
  if (row.ends == Ends::FormatError) {
    // The message box is modal: it is dismissed first, and the main window stays.
    auto box = run.x->waitForWindow(kMessageCaption, 20s);
    ASSERT_TRUE(box) << run.viewer->stderrText();
    run.x->requestClose(*box);
    for (int i = 0; i < 1000 && !run.x->windowsTitled(kMessageCaption).empty(); ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(run.x->windowsTitled(kMessageCaption).empty());
    EXPECT_EQ(run.x->windowsTitled(kTitle).size(), 1u);
  } else {
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(run.x->windowsTitled(kMessageCaption).empty()) << run.viewer->stderrText();
  }
  EXPECT_TRUE(run.viewer->running());
  run.closeAndExpectCleanExit();
}

std::string rowName(const ::testing::TestParamInfo<ViewerRow>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Servers, ViewerAgainstHostileServer, ::testing::ValuesIn(viewerRows()),
                         rowName);
INSTANTIATE_TEST_SUITE_P(RandomFrames, ViewerAgainstHostileServer,
                         ::testing::ValuesIn(randomFrameRows()), rowName);

// 100,000 records in a row: nine repeated headers and one small frame, over and over. The
// resident memory after the last is what it was after the first tenth, within what a few
// frames and window buffers take.
TEST(ViewerLongStream, HundredThousandRecordsKeepMemoryFlat) {
  constexpr int kBlocks = 100;  // of 1,000 records each
  constexpr int kWarmUpBlocks = 10;
  std::atomic<bool> measured{false};
  Bytes block;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 9; ++j) append(block, record(formatHeader(16, 16, 0)));
    append(block, record(rawFrame(16, 16, std::uint8_t(i))));
  }
  // Each phase ends with a size change that the test sees: everything before it was handled.
  ScriptedServer server(kVideoPort, [&](Peer& peer) {
    for (int i = 0; i < kWarmUpBlocks; ++i)
      if (!peer.send(block)) return;
    if (!peer.send(record(formatHeader(200, 100, 0)))) return;
    while (!measured.load())
      if (!peer.pause(10ms)) return;
    for (int i = kWarmUpBlocks; i < kBlocks; ++i)
      if (!peer.send(block)) return;
    peer.send(record(formatHeader(320, 240, 0)));
  });
  ASSERT_TRUE(server.listening());
  ViewerRun run;
  ASSERT_TRUE(run.start()) << (run.viewer ? run.viewer->stderrText() : "");
  ASSERT_TRUE(run.waitForWindowSize(windowFor(200, 100), 30s)) << run.viewer->stderrText();
  const long before = residentKiB(run.viewer->pid());
  measured.store(true);
  ASSERT_TRUE(run.waitForWindowSize(windowFor(320, 240), 90s)) << run.viewer->stderrText();
  const long after = residentKiB(run.viewer->pid());
  ASSERT_GT(before, 0);
  ASSERT_GT(after, 0);
  RecordProperty("resident_kib_after_10000_records", int(before));
  RecordProperty("resident_kib_after_100000_records", int(after));
  EXPECT_LT(after - before, 16 * 1024)
      << "resident memory grew from " << before << " KiB to " << after << " KiB";
  run.closeAndExpectCleanExit();
}

}  // namespace
}  // namespace lumora
