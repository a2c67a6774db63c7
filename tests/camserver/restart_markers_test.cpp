// camserver --restart-rows and --restart-interval, run as the real program: every MJPEG frame
// carries a restart interval and its markers, in turn, and decodes cleanly to the same pixels
// as the frame without them.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "stream_client.h"

using namespace std::chrono_literals;
using camserver::testing::StreamClient;

namespace camserver {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Markers {
  int interval = 0;           // from DRI; 0 without one
  std::vector<int> restarts;  // the numbers of the RSTn markers, in order
  bool endOfImage = false;
};

// Walks the frame's segments and its scan's markers.
Markers markersOf(const Bytes& f) {
  Markers m;
  std::size_t at = 2;
  while (at + 4 <= f.size() && f[at] == 0xff) {
    const int marker = f[at + 1];
    const std::size_t length = std::size_t(f[at + 2] << 8 | f[at + 3]);
    if (marker == 0xdd) m.interval = f[at + 4] << 8 | f[at + 5];
    at += 2 + length;
    if (marker == 0xda) break;
  }
  for (; at + 1 < f.size(); ++at) {
    if (f[at] != 0xff) continue;
    const int next = f[at + 1];
    if (next >= 0xd0 && next <= 0xd7) m.restarts.push_back(next - 0xd0);
    if (next == 0xd9) {
      m.endOfImage = true;
      break;
    }
  }
  return m;
}

struct Tj {
  tjhandle h = tjInitDecompress();
  ~Tj() { tjDestroy(h); }
};

// The frame as BGR rows, or nothing when TurboJPEG reports an error or a warning.
std::optional<Bytes> decodeStrictly(const Bytes& frame, int width, int height) {
  Tj tj;
  Bytes out(std::size_t(width) * std::size_t(height) * 3);
  if (tjDecompress2(tj.h, frame.data(), frame.size(), out.data(), width, 0, height, TJPF_BGR,
                    TJFLAG_STOPONWARNING) != 0)
    return std::nullopt;
  return out;
}

struct Server {
  std::unique_ptr<testsupport::ChildProcess> process;
  std::uint16_t port = 0;
};

Server startServer(std::vector<std::string> extra, const std::string& size) {
  std::vector<std::string> argv = {CAMSERVER_BINARY, "--port", "0",      "--no-files",
                                   "--rate",         "max",    "--size", size};
  argv.insert(argv.end(), extra.begin(), extra.end());
  Server s;
  s.process = std::make_unique<testsupport::ChildProcess>(argv);
  if (s.process->waitForOutput("listening on ", 10s))
    s.port = camserver::testing::portFromLine(s.process->stdoutText(), "listening on ");
  return s;
}

struct RestartCase {
  std::string name;
  std::vector<std::string> option;
  int width, height;
  int interval;  // the DRI value the frames must carry
  int markers;   // RSTn markers in each frame: one between every two intervals
};

class RestartMarkers : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartMarkers, EveryFrameHasTheIntervalAndItsMarkersAndDecodesToTheSamePixels) {
  const RestartCase& c = GetParam();
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  Server marked = startServer(c.option, size);
  Server plain = startServer({}, size);
  ASSERT_NE(marked.port, 0) << marked.process->stderrText();
  ASSERT_NE(plain.port, 0) << plain.process->stderrText();
  StreamClient markedViewer(marked.port), plainViewer(plain.port);
  ASSERT_TRUE(markedViewer.readRecord() && plainViewer.readRecord());  // format headers
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    auto withMarkers = markedViewer.readRecord();
    auto without = plainViewer.readRecord();
    ASSERT_TRUE(withMarkers && without);
    Markers m = markersOf(*withMarkers);
    EXPECT_EQ(m.interval, c.interval);
    ASSERT_EQ(int(m.restarts.size()), c.markers);
    for (std::size_t i = 0; i < m.restarts.size(); ++i) EXPECT_EQ(m.restarts[i], int(i % 8));
    EXPECT_TRUE(m.endOfImage);
    EXPECT_EQ(markersOf(*without).interval, 0);
    EXPECT_TRUE(markersOf(*without).restarts.empty());
    // A marker out of place would show as a warning: the strict decode refuses it.
    auto pixels = decodeStrictly(*withMarkers, c.width, c.height);
    auto expected = decodeStrictly(*without, c.width, c.height);
    ASSERT_TRUE(pixels && expected);
    EXPECT_TRUE(*pixels == *expected);
  }
}

// The frames are 4:2:0: MCUs of 16 x 16 pixels.
INSTANTIATE_TEST_SUITE_P(
    Spacings, RestartMarkers,
    ::testing::Values(
        // 10 MCUs a row, 8 rows: an interval of 2 rows, 4 intervals.
        RestartCase{"TwoRows", {"--restart-rows", "2"}, 160, 128, 20, 3},
        // 11 MCUs a row (the last one partly outside), 8 rows (the last one partly outside).
        RestartCase{"OneRowOddSize", {"--restart-rows", "1"}, 161, 113, 11, 7},
        // 88 MCUs in intervals of 7: 13 intervals, the last one of 4 MCUs.
        RestartCase{"SevenMcus", {"--restart-interval", "7"}, 161, 113, 7, 12},
        // 40 x 30 MCUs in intervals of one row: more than 8 markers, numbers wrap around.
        RestartCase{"ManyRows", {"--restart-rows", "1"}, 640, 480, 40, 29}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace camserver
