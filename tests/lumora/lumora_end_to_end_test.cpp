// The real Lumora binary on a private Xvfb display, against camserver or a silent server.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <thread>

#include "child_process.h"
#include "loopback_server.h"
#include "x_windows.h"
#include "xvfb.h"

namespace lumoratest {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::exitCode;

const std::string kTitle = "遠端影像: 127.0.0.1";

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
        args, std::vector<std::string>{xvfb.envEntry(), "QT_QPA_PLATFORM=xcb"}, workDir);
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
}  // namespace lumoratest
