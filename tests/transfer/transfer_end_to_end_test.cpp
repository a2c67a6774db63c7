// The real Lumora binary on a private Xvfb display sending files: a click on the send button,
// the path typed into the Open dialog, the progress window, the file at the receiver; and the
// video going on while a large transfer crawls to a receiver that reads slowly.
#include <gtest/gtest.h>
// Xlib's macros (None, Status) must come after gtest's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "child_process.h"
#include "slow_receiver.h"
#include "x_windows.h"
#include "xvfb.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
namespace fs = std::filesystem;

const std::string kTitle = "遠端影像: 127.0.0.1";
const std::string kProgressTitle = "傳送檔案";
const std::string kLsanOptions = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;
// Inside the send button (dialog units 51 to 101 across, 0 to 14 down) for font widths of 5 to 7.
constexpr int kSendButtonX = 115, kSendButtonY = 8;

// Types `text` and Return into whatever window has the keyboard focus.
void typeLine(const std::string& displayName, const std::string& text) {
  Display* d = XOpenDisplay(displayName.c_str());
  ASSERT_TRUE(d);
  auto key = [d](KeySym sym, bool shift) {
    KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    KeyCode code = XKeysymToKeycode(d, sym);
    if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    XSync(d, False);
  };
  for (char c : text) {
    const char name[2] = {c, 0};
    KeySym sym = c == '/'   ? XK_slash
                 : c == '-' ? XK_minus
                 : c == '.' ? XK_period
                            : XStringToKeysym(name);
    ASSERT_NE(sym, NoSymbol) << "cannot type '" << c << "'";
    key(sym, std::isupper(static_cast<unsigned char>(c)) != 0);
    std::this_thread::sleep_for(2ms);
  }
  key(XK_Return, false);
  XCloseDisplay(d);
}

// Waits (up to a few seconds) until the keyboard focus is in a top-level window other than
// `mainWindow`: the Open dialog has taken it, so typed keys reach its file name field.
void waitForFocusAwayFrom(const std::string& displayName, unsigned long mainWindow) {
  Display* d = XOpenDisplay(displayName.c_str());
  if (!d) return;
  const Window root = DefaultRootWindow(d);
  for (int i = 0; i < 500; ++i) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // The focus window's ancestor just below the root.
    for (Window w = focus; w != 0 && w != PointerRoot && w != root;) {
      Window rootReturn = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == root) {
        if (w != mainWindow) {
          XCloseDisplay(d);
          return;
        }
        break;
      }
      w = parent;
    }
    std::this_thread::sleep_for(10ms);
  }
  XCloseDisplay(d);
}

std::set<std::string> titleSet(testsupport::XWindows& x) {
  auto titles = x.titles();
  return {titles.begin(), titles.end()};
}

// Waits for a window whose title was not among `before`.
bool waitForNewWindow(testsupport::XWindows& x, const std::set<std::string>& before) {
  for (int i = 0; i < 1000; ++i) {
    for (auto& t : x.titles())
      if (!before.count(t)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

struct TransferEndToEnd : ::testing::Test {
  testsupport::XvfbDisplay xvfb;
  std::string workDir;
  std::unique_ptr<ChildProcess> viewer;
  std::unique_ptr<testsupport::XWindows> x;
  std::optional<unsigned long> window;

  void SetUp() override {
    ASSERT_TRUE(xvfb.ok());
    char pattern[] = "/tmp/lumora-send-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    workDir = pattern;
  }
  void TearDown() override {
    x.reset();
    viewer.reset();
    std::error_code ec;
    fs::remove_all(workDir, ec);
  }
  std::string makeFile(const std::string& name, std::size_t size) {
    std::string path = workDir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 31 + 5);
    for (std::size_t left = size; left > 0;) {
      std::size_t n = std::min(left, block.size());
      out.write(block.data(), std::streamsize(n));
      left -= n;
    }
    return path;
  }
  // Lumora started in the work folder, and its main window once it is shown.
  void startViewer() {
    viewer = std::make_unique<ChildProcess>(
        std::vector<std::string>{LUMORA_BINARY},
        std::vector<std::string>{xvfb.envEntry(), "QT_QPA_PLATFORM=xcb", kLsanOptions}, workDir);
    x = std::make_unique<testsupport::XWindows>(xvfb.name());
    window = x->waitForWindow(kTitle, 15s);
    ASSERT_TRUE(window) << viewer->stderrText();
  }
  // Ends the viewer as the session's end does: it must end within 5 s with status 0.
  void expectViewerEndsCleanly(const std::string& notEnded = {}) {
    viewer->signal(SIGTERM);
    auto status = viewer->waitFor(5s);
    ASSERT_TRUE(status) << notEnded;
    EXPECT_EQ(testsupport::exitCode(*status), 0) << viewer->stderrText();
  }
  // Clicks the send button and types `path` into the Open dialog.
  void sendThroughTheWindow(testsupport::XWindows& x, unsigned long window,
                            const std::string& path) {
    auto before = titleSet(x);
    x.click(window, kSendButtonX, kSendButtonY);
    ASSERT_TRUE(waitForNewWindow(x, before)) << "no Open dialog";
    // The dialog takes the focus once it is shown; on a loaded machine that takes a while.
    waitForFocusAwayFrom(xvfb.name(), window);
    std::this_thread::sleep_for(300ms);
    typeLine(xvfb.name(), path);
  }
};

TEST_F(TransferEndToEnd, ChosenFileArrivesIdenticalAtCamserver) {
  const std::string path = makeFile("clip.bin", 150u << 20);
  ChildProcess server(
      {CAMSERVER_BINARY, "--size", "160x120", "--rate", "5", "--inbox", workDir + "/inbox"}, {},
      workDir);
  ASSERT_TRUE(server.waitForOutput("receiving files on", 10s)) << server.stderrText();
  ASSERT_NO_FATAL_FAILURE(startViewer());

  sendThroughTheWindow(*x, *window, path);
  EXPECT_TRUE(x->waitForWindow(kProgressTitle, 20s)) << "the progress window was not seen";
  ASSERT_TRUE(server.waitForOutput("received file: clip.bin", 60s)) << server.stdoutText();
  const fs::path arrived = fs::path(workDir) / "inbox" / "clip.bin";
  ASSERT_TRUE(fs::exists(arrived));
  EXPECT_EQ(fs::file_size(arrived), fs::file_size(path));
  std::ifstream a(path, std::ios::binary), b(arrived, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b)));
  // The progress window closes by itself; no message follows a transfer that went through.
  for (int i = 0; i < 500 && !x->windowsTitled(kProgressTitle).empty(); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(x->windowsTitled(kProgressTitle).empty());
  EXPECT_TRUE(x->windowsTitled("Lumora").empty());

  expectViewerEndsCleanly();
}

// camserver's inbox on a full disk: a 1 MB tmpfs in a mount namespace of camserver's own. It
// refuses the 5 MB file, and the viewer says so with the data step's message.
TEST_F(TransferEndToEnd, AFileCamserverRefusesForAFullDiskIsReported) {
  const std::string path = makeFile("clip.bin", 5u << 20);
  const std::string inbox = workDir + "/inbox";
  fs::create_directory(inbox);
  ChildProcess server({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                       "mount -t tmpfs -o size=1m full \"$0\" && exec \"$@\"", inbox,
                       CAMSERVER_BINARY, "--size", "160x120", "--rate", "5", "--inbox", inbox},
                      {}, workDir);
  ASSERT_TRUE(server.waitForOutput("receiving files on", 10s)) << server.stderrText();
  ASSERT_NO_FATAL_FAILURE(startViewer());

  sendThroughTheWindow(*x, *window, path);
  ASSERT_TRUE(server.waitForOutput("refused file clip.bin", 30s)) << server.stdoutText();
  EXPECT_NE(server.stdoutText().find("cannot write"), std::string::npos) << server.stdoutText();
  // The failure's box, with the program's name as its caption.
  EXPECT_TRUE(x->waitForWindow("Lumora", 20s)) << "no message for the refused file";

  expectViewerEndsCleanly();
}

TEST_F(TransferEndToEnd, VideoGoesOnDuringALargeTransferToASlowReceiver) {
  const std::string path = makeFile("big.bin", 200u << 20);
  testsupport::SlowReceiver receiver(8850);
  ASSERT_TRUE(receiver.bound());
  ChildProcess server({CAMSERVER_BINARY, "--no-files", "--size", "160x120", "--rate", "20"}, {},
                      workDir);
  ASSERT_TRUE(server.waitForOutput("listening on", 10s)) << server.stderrText();
  ASSERT_NO_FATAL_FAILURE(startViewer());

  sendThroughTheWindow(*x, *window, path);
  ASSERT_TRUE(x->waitForWindow(kProgressTitle, 20s)) << "the progress window was not seen";
  // While the transfer is stuck behind the slow reader, the video area keeps changing.
  std::set<std::vector<std::uint32_t>> pictures;
  for (int i = 0; i < 30; ++i) {
    pictures.insert(x->pixels(*window, 0, 25, 160, 120));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(x->windowsTitled(kProgressTitle).empty()) << "the transfer ended too soon";
  EXPECT_LT(receiver.received(), std::size_t(200u << 20));
  EXPECT_GE(pictures.size(), 5u) << "the video stood still during the transfer";

  // Closing the program in the middle of the transfer ends it cleanly.
  ASSERT_NO_FATAL_FAILURE(expectViewerEndsCleanly("the viewer did not end during a transfer"));
  EXPECT_EQ(viewer->stderrText().find("Sanitizer"), std::string::npos) << viewer->stderrText();
}

}  // namespace
}  // namespace lumora
