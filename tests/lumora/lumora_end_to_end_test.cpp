// The real Lumora binary on a private Xvfb display, against camserver or a silent server.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "loopback_server.h"
#include "lumora/core/bitmap_info_header.h"
#include "picture_compare.h"
#include "tools/camserver/test_pattern.h"
#include "x_windows.h"
#include "xvfb.h"

namespace lumora {
namespace {

using namespace lumora::testing;

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::exitCode;
using testsupport::XWindows;

const std::string kTitle = "遠端影像: 127.0.0.1";
// Leaks of system libraries are not ours (sanitizer builds only read this).
const std::string kLsanOptions = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;

struct EndToEnd : ::testing::Test {
  testsupport::XvfbDisplay xvfb;
  std::string workDir;

  void SetUp() override {
    ASSERT_TRUE(xvfb.ok());
    char pattern[] = "/tmp/lumora-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    workDir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(workDir, ec);
  }
  std::unique_ptr<ChildProcess> startViewer(std::vector<std::string> args = {}) {
    args.insert(args.begin(), LUMORA_BINARY);
    return std::make_unique<ChildProcess>(
        args, std::vector<std::string>{xvfb.envEntry(), "QT_QPA_PLATFORM=xcb", kLsanOptions},
        workDir);
  }
  std::unique_ptr<ChildProcess> startCamserver(std::vector<std::string> args) {
    args.insert(args.begin(), {CAMSERVER_BINARY, "--no-files"});
    auto server = std::make_unique<ChildProcess>(args, std::vector<std::string>{}, workDir);
    EXPECT_TRUE(server->waitForOutput("listening on", 10s)) << server->stderrText();
    return server;
  }
  // The viewer's end: an exit with status 0 and nothing on standard error from the sanitizers.
  void expectCleanExit(ChildProcess& viewer) {
    auto status = viewer.waitFor(5s);
    ASSERT_TRUE(status.has_value()) << "the viewer did not end";
    EXPECT_EQ(exitCode(*status), 0) << viewer.stderrText();
    EXPECT_EQ(viewer.stderrText().find("Sanitizer"), std::string::npos) << viewer.stderrText();
  }
};

TEST_F(EndToEnd, WindowIsTitledWithTheServerAndSigtermEndsItCleanly) {
  auto server = startCamserver({"--rate", "10"});
  auto viewer = startViewer();
  XWindows x(xvfb.name());
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.waitForWindow(kTitle, 15s)) << viewer->stderrText();
  viewer->signal(SIGTERM);
  expectCleanExit(*viewer);
}

// Started outside a desktop session, as from a terminal on another machine or a service: no
// runtime folder in the environment, and nothing about it on standard error.
TEST_F(EndToEnd, OutsideADesktopSessionItSaysNothingAboutTheRuntimeFolder) {
  auto server = startCamserver({"--rate", "10"});
  auto viewer = std::make_unique<ChildProcess>(
      std::vector<std::string>{LUMORA_BINARY},
      std::vector<std::string>{xvfb.envEntry(), "QT_QPA_PLATFORM=xcb",
                               "XDG_RUNTIME_DIR=", kLsanOptions},
      workDir);
  XWindows x(xvfb.name());
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.waitForWindow(kTitle, 15s)) << viewer->stderrText();
  viewer->signal(SIGTERM);
  expectCleanExit(*viewer);
  EXPECT_EQ(viewer->stderrText().find("XDG_RUNTIME_DIR"), std::string::npos)
      << viewer->stderrText();
  EXPECT_EQ(viewer->stderrText().find("QStandardPaths"), std::string::npos) << viewer->stderrText();
}

TEST_F(EndToEnd, NothingListeningShowsTheMessageAndTheWindowStays) {
  // Nothing listens on the video port during this test (the fixed-port lock).
  auto viewer = startViewer();
  XWindows x(xvfb.name());
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.waitForWindow(kTitle, 15s)) << viewer->stderrText();
  // The message box carries the program's name as its caption.
  ASSERT_TRUE(x.waitForWindow("Lumora", 15s)) << viewer->stderrText();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(viewer->running());
  EXPECT_EQ(x.windowsTitled(kTitle).size(), 1u);
  viewer->signal(SIGTERM);
  expectCleanExit(*viewer);
}

TEST_F(EndToEnd, ClosingTheWindowWhileBlockedInAReceiveEndsTheProcess) {
  // A server that accepts and never sends: the receive thread waits in a receive.
  LoopbackServer silent({}, LoopbackServer::Ending::StaySilent, 9046);
  ASSERT_TRUE(silent.listening());
  auto viewer = startViewer();
  XWindows x(xvfb.name());
  ASSERT_TRUE(x.ok());
  auto window = x.waitForWindow(kTitle, 15s);
  ASSERT_TRUE(window) << viewer->stderrText();
  for (int i = 0; i < 500 && !silent.accepted(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(silent.accepted());
  x.requestClose(*window);
  expectCleanExit(*viewer);
  EXPECT_EQ(silent.bytesFromViewer(), 0u);
}

TEST_F(EndToEnd, SigtermWhileBlockedInAReceiveEndsTheProcess) {
  LoopbackServer silent({}, LoopbackServer::Ending::StaySilent, 9046);
  ASSERT_TRUE(silent.listening());
  auto viewer = startViewer();
  XWindows x(xvfb.name());
  ASSERT_TRUE(x.waitForWindow(kTitle, 15s)) << viewer->stderrText();
  for (int i = 0; i < 500 && !silent.accepted(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(silent.accepted());
  viewer->signal(SIGTERM);
  expectCleanExit(*viewer);
}

// Mean absolute difference per channel between screen pixels (0xRRGGBB, top-down) and a source
// picture; the smallest over the first `frames` pictures of the stream.
double bestMatch(const std::vector<std::uint32_t>& screen, int width, int height, int frames) {
  double best = 1e9;
  for (int n = 0; n < frames; ++n)
    best =
        std::min(best, testsupport::screenError(camserver::testPattern(width, height, n), screen));
  return best;
}

TEST_F(EndToEnd, VideoAreaShowsTheFrameThatWasSentAndTheCaptureButtonSavesIt) {
  auto server = startCamserver({"--size", "320x240", "--rate", "2"});
  auto viewer = startViewer();
  XWindows x(xvfb.name());
  ASSERT_TRUE(x.ok());
  auto window = x.waitForWindow(kTitle, 15s);
  ASSERT_TRUE(window) << viewer->stderrText();
  // The window is fitted to the frame: 320 + 7 by 240 + 50 (no window manager adds a frame).
  for (int i = 0; i < 500; ++i) {
    auto g = x.geometry(*window);
    if (g && g->width == 327 && g->height == 290) break;
    std::this_thread::sleep_for(10ms);
  }
  auto g = x.geometry(*window);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 327);
  EXPECT_EQ(g->height, 290);
  double match = 1e9;
  for (int i = 0; i < 200 && match >= 8.0; ++i) {
    std::this_thread::sleep_for(20ms);
    match = bestMatch(x.pixels(*window, 0, 25, 320, 240), 320, 240, 40);
  }
  EXPECT_LT(match, 8.0);

  x.click(*window, 20, 8);
  const auto file = std::filesystem::path(workDir) / "127.0.0.1.bmp";
  for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(file));
  // The confirmation box, with the program's name as caption.
  EXPECT_TRUE(x.waitForWindow("Lumora", 10s));
  EXPECT_EQ(std::filesystem::file_size(file), 230454u);
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 230454u);
  EXPECT_EQ(lumora::readLe32(bytes, 10), 54u);
  // Bottom-up rows in the file, turned into screen order for the comparison.
  std::vector<std::uint32_t> picture;
  for (int y = 0; y < 240; ++y)
    for (int col = 0; col < 320; ++col) {
      const std::uint8_t* p = bytes.data() + 54 + std::size_t(239 - y) * 960 + col * 3;
      picture.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
  EXPECT_LT(bestMatch(picture, 320, 240, 40), 8.0);
  viewer->signal(SIGTERM);
  expectCleanExit(*viewer);
}

TEST(EndToEndNoDisplay, SaysSoAndExitsNonZero) {
  ChildProcess viewer({LUMORA_BINARY}, {"DISPLAY=:none", "QT_QPA_PLATFORM="});
  auto status = viewer.waitFor(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exitCode(*status), 1);
  EXPECT_NE(viewer.stderrText().find("cannot open the X display"), std::string::npos);
}

TEST(EndToEndOptions, HelpAndVersion) {
  ChildProcess version({LUMORA_BINARY, "--version"});
  ASSERT_TRUE(version.waitFor(10s).has_value());
  EXPECT_EQ(version.stdoutText(), "Lumora 1.0.0.1\n");
  ChildProcess help({LUMORA_BINARY, "--help"});
  auto status = help.waitFor(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exitCode(*status), 0);
  EXPECT_EQ(help.stdoutText().rfind("usage: Lumora", 0), 0u);
}

}  // namespace
}  // namespace lumora
