// The real Lumora binary as a person meets it on a desktop: on a private Xvfb under openbox
// (started and ended by each test, with its default theme or a taller title bar), and the same
// cases on the bare X server. Windows are found through the window manager's client list.
#include <gtest/gtest.h>
// Xlib's macros (None, Status) must come after gtest's headers.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "covering_window.h"
#include "lumora/core/bitmap_info_header.h"
#include "net_wm.h"
#include "openbox_session.h"
#include "recorded_streams.h"
#include "scripted_peer.h"
#include "slow_receiver.h"
#include "tools/camserver/test_pattern.h"
#include "unanswered_port.h"
#include "x_input.h"
#include "x_windows.h"
#include "xvfb.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::NetWm;
using testsupport::XWindows;
namespace fs = std::filesystem;

const std::string kTitle = "遠端影像: 127.0.0.1";
const std::string kAboutTitle = "關於 Lumora";
const std::string kProgressTitle = "傳送檔案";
const std::string kBoxTitle = "Lumora";  // message boxes carry the program's name
const std::string kLsanOptions = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;
// Inside the capture button (dialog units 0 to 50) and the send button (51 to 101).
constexpr int kCaptureX = 20, kSendX = 115, kButtonY = 8;

enum class Desktop { BareX, Openbox, OpenboxTallTitle };

std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
  switch (info.param) {
    case Desktop::BareX:
      return "BareX";
    case Desktop::Openbox:
      return "Openbox";
    case Desktop::OpenboxTallTitle:
      return "OpenboxTallTitle";
  }
  return "?";
}

// Mean absolute difference per channel between screen pixels (0xRRGGBB, top-down) and the
// best of the stream's first `frames` source pictures.
double bestMatch(const std::vector<std::uint32_t>& screen, int width, int height, int frames) {
  if (screen.size() != std::size_t(width) * height) return 1e9;
  double best = 1e9;
  for (int n = 0; n < frames; ++n) {
    auto source = camserver::testPattern(width, height, n);
    double sum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* bgr = source.row(y) + x * 3;
        std::uint32_t p = screen[std::size_t(y) * width + x];
        sum += std::abs(int(p & 0xFF) - bgr[0]) + std::abs(int((p >> 8) & 0xFF) - bgr[1]) +
               std::abs(int((p >> 16) & 0xFF) - bgr[2]);
      }
    best = std::min(best, sum / (3.0 * width * height));
  }
  return best;
}

// The same for the part of the picture at `rx`, `ry` of `rw` x `rh` pixels (`region` holds it).
double bestRegionMatch(const std::vector<std::uint32_t>& region, int rx, int ry, int rw, int rh,
                       int width, int height, int frames) {
  if (region.size() != std::size_t(rw) * rh) return 1e9;
  double best = 1e9;
  for (int n = 0; n < frames; ++n) {
    auto source = camserver::testPattern(width, height, n);
    double sum = 0;
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x) {
        const std::uint8_t* bgr = source.row(ry + y) + (rx + x) * 3;
        std::uint32_t p = region[std::size_t(y) * rw + x];
        sum += std::abs(int(p & 0xFF) - bgr[0]) + std::abs(int((p >> 8) & 0xFF) - bgr[1]) +
               std::abs(int((p >> 16) & 0xFF) - bgr[2]);
      }
    best = std::min(best, sum / (3.0 * rw * rh));
  }
  return best;
}

// A snapshot file's pixels in screen order (0xRRGGBB, top-down).
std::vector<std::uint32_t> snapshotPixels(const fs::path& file, int width, int height) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::uint32_t> out;
  const std::size_t rowBytes = (std::size_t(width) * 3 + 3) / 4 * 4;
  if (bytes.size() != 54 + rowBytes * height) return out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = bytes.data() + 54 + std::size_t(height - 1 - y) * rowBytes + x * 3;
      out.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
  return out;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// The desktop, the helpers' X connections and the programs of one test; `desktop()` names the
// desktop it runs on.
struct DesktopFixture : ::testing::Test {
  testsupport::XvfbDisplay xvfb;
  std::unique_ptr<testsupport::OpenboxSession> openbox;
  std::unique_ptr<XWindows> x;
  std::unique_ptr<NetWm> wm;
  std::unique_ptr<testsupport::XInput> input;
  std::string workDir;
  std::unique_ptr<ChildProcess> server;
  std::unique_ptr<ChildProcess> viewer;
  unsigned long window = 0;

  virtual Desktop desktop() const = 0;
  bool underWm() const { return desktop() != Desktop::BareX; }

  // A file of 64 MiB in the work folder, more than a slow receiver takes before the test ends.
  std::string writeBigFile() const {
    const std::string path = workDir + "/big.bin";
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, 'b');
    for (int i = 0; i < 64; ++i) out.write(block.data(), std::streamsize(block.size()));
    return path;
  }

  void SetUp() override {
    ASSERT_TRUE(xvfb.ok());
    if (underWm()) {
      testsupport::OpenboxSession::Options options;
      if (desktop() == Desktop::OpenboxTallTitle) options.titleFontSize = 30;
      openbox = std::make_unique<testsupport::OpenboxSession>(xvfb.name(), options);
      ASSERT_TRUE(openbox->ok()) << openbox->stderrText();
    }
    x = std::make_unique<XWindows>(xvfb.name());
    wm = std::make_unique<NetWm>(xvfb.name());
    input = std::make_unique<testsupport::XInput>(xvfb.name());
    ASSERT_TRUE(x->ok() && wm->ok() && input->ok());
    char pattern[] = "/tmp/lumora-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    workDir = pattern;
  }
  void TearDown() override {
    // The programs end before the window manager and the display.
    viewer.reset();
    server.reset();
    input.reset();
    wm.reset();
    x.reset();
    openbox.reset();
    std::error_code ec;
    fs::remove_all(workDir, ec);
  }

  void startCamserver(std::vector<std::string> args) {
    args.insert(args.begin(), {CAMSERVER_BINARY, "--no-files"});
    server = std::make_unique<ChildProcess>(args, std::vector<std::string>{}, workDir);
    ASSERT_TRUE(server->waitForOutput("listening on", 10s)) << server->stderrText();
  }
  // Starts the viewer (a locale that is not Chinese, so Qt's texts must come from the program's
  // own choice), with `extraEnv` in its environment, and waits for its main window to carry the
  // server's title.
  void startViewer(const std::vector<std::string>& extraEnv = {},
                   const std::vector<std::string>& args = {}) {
    std::vector<std::string> env{xvfb.envEntry(), "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8",
                                 "LC_ALL=C.UTF-8", kLsanOptions};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> argv{LUMORA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    viewer = std::make_unique<ChildProcess>(argv, env, workDir);
    auto found = x->waitForWindow(kTitle, 15s);
    ASSERT_TRUE(found) << viewer->stderrText();
    window = *found;
  }
  void startWithVideo(int width, int height, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--size", std::to_string(width) + "x" + std::to_string(height),
                                     "--rate", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_NO_FATAL_FAILURE(startCamserver(args));
    ASSERT_NO_FATAL_FAILURE(startViewer());
    ASSERT_TRUE(eventually([&] { return pictureShown(width, height); }, 15s))
        << "the picture never appeared at (0, 25)";
  }
  bool pictureShown(int width, int height) {
    return bestMatch(x->pixels(window, 0, 25, width, height), width, height, 200) < 8.0;
  }
  // The video area, or the rows of it from `top` down for `rows` (below a window that covers
  // its top), shows at least 3 different pictures within a few seconds.
  bool videoChanging(int width = 160, int top = 0, int rows = 120) {
    std::set<std::vector<std::uint32_t>> seen;
    const int count = 3;
    return eventually(
        [&] {
          seen.insert(x->pixels(window, 0, 25 + top, width, rows));
          return int(seen.size()) >= count;
        },
        10s);
  }
  // A window of the program that was not there before, by its title.
  std::optional<unsigned long> waitForTitled(const std::string& title) {
    return x->waitForWindow(title, 10s);
  }
  std::optional<unsigned long> waitForNewWindow(const std::set<unsigned long>& before) {
    return x->waitForNewWindow(
        before, [&](unsigned long w) { return wm->viewable(w); }, 10s);
  }
  std::set<unsigned long> windowsNow() { return x->topLevelSet(); }
  // Types `path` into the Open dialog `open` once it has the focus, as a person does.
  void chooseInOpenDialog(unsigned long open, const std::string& path) {
    std::this_thread::sleep_for(300ms);  // the dialog takes the focus once it is shown
    input->movePointer(open, 20, 20);
    ASSERT_TRUE(input->type(path));
    ASSERT_TRUE(input->key("Return"));
  }
  std::string describeWindows() {
    std::string text;
    for (auto w : x->topLevelWindows())
      text += std::to_string(w) + " '" + wm->title(w) + "' viewable " +
              std::to_string(wm->viewable(w)) + " owner " + std::to_string(wm->transientFor(w)) +
              "\n";
    return text;
  }
  // What every window the program opens must be: owned by a visible window of the program,
  // and, under a window manager, stacked above the always-on-top main window.
  void expectOwnedAndAbove(unsigned long box, const std::string& what) {
    const unsigned long owner = wm->transientFor(box);
    EXPECT_TRUE(owner != 0 && wm->viewable(owner)) << what << " " << box << " is owned by " << owner
                                                   << ", no visible window; " << describeWindows();
    EXPECT_FALSE(wm->iconSizes(box).empty()) << what << " carries no icon";
    if (!underWm()) return;
    EXPECT_TRUE(eventually(
        [&] {
          auto order = wm->stackingOrder();
          auto main = std::find(order.begin(), order.end(), window);
          auto top = std::find(order.begin(), order.end(), box);
          return main != order.end() && top != order.end() && top > main;
        },
        3s))
        << what << " is not stacked above the main window";
  }
  // The user cannot resize it: the size hints fix its size.
  void expectFixedSize(unsigned long w, const std::string& what) {
    auto hints = wm->normalHints(w);
    ASSERT_TRUE(hints) << what;
    EXPECT_TRUE(hints->hasMin && hints->hasMax) << what;
    EXPECT_EQ(hints->minWidth, hints->maxWidth) << what;
    EXPECT_EQ(hints->minHeight, hints->maxHeight) << what;
    if (!underWm()) return;
    auto actions = wm->allowedActions(w);
    for (const char* action :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
      EXPECT_EQ(std::count(actions.begin(), actions.end(), action), 0) << what << ": " << action;
  }
  void openMenuItem(const char* mnemonic) {
    input->click(window, 60, 80, 3);
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(input->key(mnemonic));
  }
  // A person's answer to a box: a click on it, so that it has the keyboard, then Return.
  void answer(unsigned long box) {
    input->click(box, 4, 4);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(input->key("Return"));
    EXPECT_TRUE(eventually([&] { return !wm->viewable(box); })) << "the box stayed";
  }
  bool aboveState() { return wm->hasState(window, "_NET_WM_STATE_ABOVE"); }
  void expectExit(int expected = 0) {
    auto status = viewer->waitFor(10s);
    ASSERT_TRUE(status.has_value()) << "the viewer did not end";
    EXPECT_EQ(testsupport::exitCode(*status), expected) << viewer->stderrText();
    EXPECT_EQ(viewer->stderrText().find("Sanitizer"), std::string::npos) << viewer->stderrText();
  }
  void endViewer() {
    viewer->signal(SIGTERM);
    expectExit();
  }
};

struct DesktopTest : DesktopFixture, ::testing::WithParamInterface<Desktop> {
  Desktop desktop() const override { return GetParam(); }
};

TEST_P(DesktopTest, MainWindowIsAnApplicationWindowOnTopWithTheIconAndAFixedSize) {
  ASSERT_NO_FATAL_FAILURE(startWithVideo(160, 120));
  EXPECT_EQ(wm->transientFor(window), 0u) << "the main window has an owner";
  EXPECT_FALSE(wm->hasState(window, "_NET_WM_STATE_MODAL"));
  EXPECT_FALSE(wm->hasState(window, "_NET_WM_STATE_SKIP_TASKBAR"));
  auto types = wm->types(window);
  EXPECT_EQ(types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
  auto icons = wm->iconSizes(window);
  for (auto size : {std::pair{16, 16}, std::pair{32, 32}, std::pair{48, 48}})
    EXPECT_NE(std::find(icons.begin(), icons.end(), size), icons.end()) << size.first;
  ASSERT_NO_FATAL_FAILURE(expectFixedSize(window, "the main window"));
  if (underWm()) {
    EXPECT_TRUE(eventually([&] { return aboveState(); }, 5s));
  }
  endViewer();
}

TEST_P(DesktopTest, TopMostToggledOffAndOnKeepsTheWindowItsPlaceAndTheVideo) {
  ASSERT_NO_FATAL_FAILURE(startWithVideo(160, 120));
  if (underWm()) {
    ASSERT_TRUE(eventually([&] { return aboveState(); }, 5s));
  }
  const auto before = wm->frameRect(window);
  ASSERT_TRUE(before);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "switched on" : "switched off");
    ASSERT_NO_FATAL_FAILURE(openMenuItem("t"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(viewer->running()) << "the program ended: " << viewer->stderrText();
    if (underWm()) {
      EXPECT_TRUE(eventually([&] { return aboveState() == on; }, 5s));
    }
    auto now = wm->frameRect(window);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->x, before->x);
    EXPECT_EQ(now->y, before->y);
    EXPECT_EQ(now->width, before->width);
    EXPECT_EQ(now->height, before->height);
    EXPECT_TRUE(wm->viewable(window));
    EXPECT_TRUE(videoChanging()) << "the video stood still";
  }
  endViewer();
}

TEST_P(DesktopTest, AboutBoxFromTheMenuWhileTheVideoRunsClosesWithReturn) {
  ASSERT_NO_FATAL_FAILURE(startWithVideo(160, 120));
  ASSERT_NO_FATAL_FAILURE(openMenuItem("a"));
  auto about = waitForTitled(kAboutTitle);
  ASSERT_TRUE(about);
  expectOwnedAndAbove(*about, "the about box");
  expectFixedSize(*about, "the about box");
  EXPECT_TRUE(videoChanging()) << "the video stood still under the about box";
  ASSERT_NO_FATAL_FAILURE(answer(*about));
  EXPECT_TRUE(x->windowsTitled(kAboutTitle).empty());
  EXPECT_TRUE(viewer->running());
  endViewer();
}

TEST_P(DesktopTest, CaptureShowsItsBoxAboveTheWindow) {
  ASSERT_NO_FATAL_FAILURE(startWithVideo(160, 120));
  input->click(window, kCaptureX, kButtonY);
  auto box = waitForTitled(kBoxTitle);
  ASSERT_TRUE(box);
  expectOwnedAndAbove(*box, "the message box");
  EXPECT_TRUE(fs::exists(fs::path(workDir) / "127.0.0.1.bmp"));
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  EXPECT_TRUE(eventually([&] { return x->windowsTitled(kBoxTitle).empty(); }));
  EXPECT_TRUE(viewer->running());
  endViewer();
}

TEST_P(DesktopTest, RefusedConnectionBoxIsAboveAndAnswerable) {
  // Nothing listens on the video port during this test (the fixed-port lock).
  ASSERT_NO_FATAL_FAILURE(startViewer());
  auto box = waitForTitled(kBoxTitle);
  ASSERT_TRUE(box);
  expectOwnedAndAbove(*box, "the message box");
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  EXPECT_TRUE(eventually([&] { return x->windowsTitled(kBoxTitle).empty(); }));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(viewer->running());
  EXPECT_TRUE(wm->viewable(window));
  endViewer();
}

// Qt's own text for a context and source text, from the same translations the program uses.
QString qtText(const char* context, const char* source) {
  static int argc = 1;
  static char name[] = "desktop_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static QTranslator translator;
  static bool loaded =
      translator.load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
                      "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  return loaded ? translator.translate(context, source) : QString();
}

TEST_P(DesktopTest, CancelledTransferToASlowReceiverEndsQuietlyAndLaterBoxesAnswer) {
  auto receiver = std::make_unique<testsupport::SlowReceiver>(8850);
  ASSERT_TRUE(receiver->bound());
  const std::string path = writeBigFile();
  ASSERT_NO_FATAL_FAILURE(startWithVideo(320, 240));

  auto before = windowsNow();
  input->click(window, kSendX, kButtonY);
  auto open = waitForNewWindow(before);
  ASSERT_TRUE(open) << "no Open dialog";
  const QString openTitle = qtText("QFileDialog", "Open");
  ASSERT_FALSE(openTitle.isEmpty()) << "Qt's translations are not installed";
  EXPECT_EQ(wm->title(*open), openTitle.toStdString());
  expectOwnedAndAbove(*open, "the Open dialog");
  ASSERT_NO_FATAL_FAILURE(chooseInOpenDialog(*open, path));
  auto progress = waitForTitled(kProgressTitle);
  ASSERT_TRUE(progress) << "the progress window was not seen";
  expectOwnedAndAbove(*progress, "the progress window");
  expectFixedSize(*progress, "the progress window");
  ASSERT_TRUE(eventually([&] { return receiver->accepted() && receiver->received() > 0; }));
  // The progress window lies over the top of the video; its bottom rows stay in sight.
  EXPECT_TRUE(videoChanging(320, 200, 40)) << "the video stood still during the transfer";

  input->movePointer(*progress, 10, 10);
  ASSERT_TRUE(input->key("Escape"));
  EXPECT_TRUE(eventually([&] { return x->windowsTitled(kProgressTitle).empty(); }));
  // The receiver has the short file and the close; no failure message follows a cancel.
  receiver->stopCrawling();
  EXPECT_TRUE(eventually([&] { return receiver->senderClosed(); }, 20s));
  EXPECT_LT(receiver->received(), std::size_t(64) << 20);
  receiver.reset();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(x->windowsTitled(kBoxTitle).empty()) << "a message followed the cancel";

  // The windows take input again: a capture and its box, answered.
  input->click(window, kCaptureX, kButtonY);
  auto box = waitForTitled(kBoxTitle);
  ASSERT_TRUE(box) << "the capture's box did not come after the cancelled transfer";
  expectOwnedAndAbove(*box, "the capture's box");
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  EXPECT_TRUE(eventually([&] { return x->windowsTitled(kBoxTitle).empty(); }));

  // A second transfer finds nobody listening any more: its box is visible and answerable.
  before = windowsNow();
  input->click(window, kSendX, kButtonY);
  open = waitForNewWindow(before);
  ASSERT_TRUE(open);
  ASSERT_NO_FATAL_FAILURE(chooseInOpenDialog(*open, path));
  box = waitForTitled(kBoxTitle);
  ASSERT_TRUE(box) << "no box for the refused connection";
  expectOwnedAndAbove(*box, "the refused transfer's box");
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  EXPECT_TRUE(eventually([&] { return x->windowsTitled(kBoxTitle).empty(); }));
  EXPECT_TRUE(eventually([&] { return x->windowsTitled(kProgressTitle).empty(); }));
  EXPECT_TRUE(viewer->running());
  endViewer();
}

TEST_P(DesktopTest, EscapeEndsTheProgramWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(startWithVideo(160, 120));
  input->movePointer(window, 60, 80);
  ASSERT_TRUE(input->key("Escape"));
  expectExit(0);
}

TEST_P(DesktopTest, CloseBoxEndsTheProgramWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(startWithVideo(160, 120));
  wm->close(window);
  expectExit(0);
}

// Where the receive thread is when the main window closes: in a connect to an address that
// never answers, in the refused connection's message box, inside a decoder that never returns.
// (Closing while it receives is CloseBoxEndsTheProgramWithStatusZero above.)
enum class Waiting { InAConnect, InAMessageBox, InADecoder };

struct ClosingCase {
  const char* name;
  Waiting waiting;
};

// Some socket of this network is sending a connection request to 127.0.0.1:`port` that has had
// no answer (SYN_SENT in the system's table).
bool connectWaitingFor(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  char remote[32];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, peer, state;
    fields >> slot >> local >> peer >> state;
    if (peer == remote && state == "02") return true;
  }
  return false;
}

struct ClosingTest : DesktopFixture, ::testing::WithParamInterface<ClosingCase> {
  Desktop desktop() const override { return Desktop::Openbox; }
};

TEST_P(ClosingTest, MainWindowClosedEndsTheProgramWithStatusZero) {
  std::unique_ptr<testsupport::UnansweredPort> unanswered;
  switch (GetParam().waiting) {
    case Waiting::InAConnect:
      unanswered = std::make_unique<testsupport::UnansweredPort>(9046);
      ASSERT_TRUE(unanswered->ok());
      ASSERT_NO_FATAL_FAILURE(startViewer());
      ASSERT_TRUE(eventually([] { return connectWaitingFor(9046); })) << "no connect waits";
      break;
    case Waiting::InAMessageBox:
      // Nothing listens on the video port (the fixed-port lock). The box is modal: the window
      // manager's close of the main window waits for its answer, as a click on the close box of
      // a window under a box does on Windows; the system's close, a stop signal, does not.
      ASSERT_NO_FATAL_FAILURE(startViewer());
      ASSERT_TRUE(waitForTitled(kBoxTitle)) << "no box for the refused connection";
      viewer->signal(SIGTERM);
      expectExit(0);
      return;
    case Waiting::InADecoder:
      ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "10"}));
      // A sanitizer's runtime would otherwise insist on coming first among the preloads.
      ASSERT_NO_FATAL_FAILURE(
          startViewer({"LD_PRELOAD=" STUCK_DECODER, "ASAN_OPTIONS=verify_asan_link_order=0"}));
      ASSERT_TRUE(viewer->waitForOutput("stuck decoder entered", 15s)) << viewer->stderrText();
      break;
  }
  wm->close(window);
  expectExit(0);
}

INSTANTIATE_TEST_SUITE_P(States, ClosingTest,
                         ::testing::Values(ClosingCase{"InAConnect", Waiting::InAConnect},
                                           ClosingCase{"InAMessageBox", Waiting::InAMessageBox},
                                           ClosingCase{"InADecoder", Waiting::InADecoder}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reconnecting on the real binary: the item of the context menu and the option, a server
// killed and started again, one that never answers, a snapshot across the loss, the status over
// the video.
struct ReconnectTest : DesktopFixture {
  Desktop desktop() const override { return Desktop::Openbox; }

  // The middle of a 320 x 240 video area, where the status is drawn; how far it is from the
  // stream's pictures (over 30: something else is drawn there).
  static constexpr int kX = 120, kY = 112, kW = 80, kH = 16;
  double middleMatch() {
    return bestRegionMatch(x->pixels(window, kX, 25 + kY, kW, kH), kX, kY, kW, kH, 320, 240, 200);
  }
  // The top-left corner, away from the status.
  double cornerMatch() {
    return bestRegionMatch(x->pixels(window, 0, 25, 60, 40), 0, 0, 60, 40, 320, 240, 200);
  }
};

TEST_F(ReconnectTest, ServerKilledAndStartedAgainComesBackWithNoBoxAndTheSnapshotAskedMeanwhile) {
  const std::vector<std::string> serverArgs{"--size", "320x240", "--rate", "10", "--codec", "raw"};
  ASSERT_NO_FATAL_FAILURE(startWithVideo(320, 240, {"--codec", "raw"}));
  EXPECT_LT(middleMatch(), 8.0) << "a status over the running video";
  ASSERT_NO_FATAL_FAILURE(openMenuItem("c"));
  std::this_thread::sleep_for(300ms);

  server.reset();  // killed
  ASSERT_TRUE(eventually([&] { return middleMatch() > 30.0; })) << "no status came";
  EXPECT_LT(cornerMatch(), 8.0) << "the last frame did not stay";
  EXPECT_FALSE(x->waitForWindow(kBoxTitle, 3s)) << "a box came while reconnecting";
  EXPECT_TRUE(viewer->running());

  // A snapshot asked for while disconnected waits for the first frame after reconnecting.
  input->click(window, kCaptureX, kButtonY);
  const fs::path file = fs::path(workDir) / "127.0.0.1.bmp";
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(fs::exists(file)) << "a snapshot was taken while disconnected";

  ASSERT_NO_FATAL_FAILURE(startCamserver(serverArgs));
  // The next try is at most 10 s away.
  auto box = x->waitForWindow(kBoxTitle, 20s);
  ASSERT_TRUE(box) << "no snapshot after reconnecting; " << viewer->stderrText();
  ASSERT_TRUE(fs::exists(file));
  auto picture = snapshotPixels(file, 320, 240);
  ASSERT_EQ(picture.size(), 320u * 240u);
  EXPECT_LT(bestMatch(picture, 320, 240, 200), 1.0) << "the status reached the snapshot";
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  EXPECT_TRUE(eventually([&] { return middleMatch() < 8.0 && pictureShown(320, 240); }))
      << "the video did not come back whole";
  EXPECT_TRUE(videoChanging(320, 0, 240)) << "the video stood still";

  // Turned off while waiting to try again: the lost connection's box, as without reconnecting.
  server.reset();
  ASSERT_TRUE(eventually([&] { return middleMatch() > 30.0; })) << "no status came";
  ASSERT_NO_FATAL_FAILURE(openMenuItem("c"));
  box = x->waitForWindow(kBoxTitle, 10s);
  ASSERT_TRUE(box) << "no box once turned off";
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  EXPECT_TRUE(eventually([&] { return middleMatch() < 8.0; })) << "the status stayed";
  EXPECT_TRUE(viewer->running());
  endViewer();
}

TEST_F(ReconnectTest, OptionWithNoServerShowsTheStatusNoBoxAndTheCloseEndsTheProgram) {
  // Nothing listens on the video port (the fixed-port lock).
  ASSERT_NO_FATAL_FAILURE(startViewer({}, {"--reconnect"}));
  // Over the black video area below the buttons, the status's letters.
  ASSERT_TRUE(eventually([&] {
    auto pixels = x->pixels(window, 0, 40, 160, 110);
    return std::any_of(pixels.begin(), pixels.end(),
                       [](std::uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; });
  })) << "no status over the video area";
  EXPECT_FALSE(x->waitForWindow(kBoxTitle, 4s)) << "a box came while reconnecting";
  wm->close(window);
  expectExit(0);
}

// Recording: a scripted server on the video port sends camserver's MJPEG frames of 320 x 240,
// one every 100 ms, noting when each went out; the recordings are read back by ffprobe and
// ffmpeg. The mark is the red dot 6 px in from the picture's top-right corner.
struct RecordingTest : DesktopFixture {
  Desktop desktop() const override { return Desktop::Openbox; }
  static constexpr int kWidth = 320, kHeight = 240, kFrames = 150;
  static constexpr int kMarkX = kWidth - 11, kMarkY = 11;  // the mark's middle

  recording::testing::EncodedStream stream =
      recording::testing::encodeStream(camserver::VideoCodec::Mjpeg, kWidth, kHeight, kFrames);
  std::vector<std::string> md5s;
  std::mutex sentMutex;
  std::vector<std::chrono::steady_clock::time_point> sent;  // when frame i had gone out
  std::unique_ptr<testsupport::ScriptedServer> peer;

  void startPeer() {
    for (auto& f : stream.frames) md5s.push_back(recording::testing::md5Hex(f));
    // The viewer's video port.
    peer = std::make_unique<testsupport::ScriptedServer>(9046, [this](testsupport::Peer& p) {
      if (!p.send(testsupport::record(stream.header))) return;
      for (const auto& f : stream.frames) {
        if (!p.send(testsupport::record(f))) return;
        {
          std::lock_guard lock(sentMutex);
          sent.push_back(std::chrono::steady_clock::now());
        }
        if (!p.pause(100ms)) return;
      }
    });
    ASSERT_TRUE(peer->listening()) << peer->error();
  }
  std::size_t sentCount() {
    std::lock_guard lock(sentMutex);
    return sent.size();
  }
  static bool red(std::uint32_t p) {
    return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 70 && (p & 0xFF) < 70;
  }
  bool markShown() { return red(x->pixels(window, kMarkX, 25 + kMarkY, 1, 1).at(0)); }
  std::string title() { return wm->title(window); }
  // The full paths of the folder's recordings.
  std::vector<std::string> recordings(const std::string& folder) {
    return recording::testing::recordingsIn(folder);
  }
  // The file's packets are frames first..first+n-1 as sent, byte for byte, each a key frame,
  // at their arrival times for the frames before `timedBelow`: within 250 ms of the send times
  // measured from the first, loose for a loaded machine, yet a frame count or a fixed rate as the
  // time (1 or 3 ticks a frame against the 10 of the stream) is off by more within 4 frames.
  // Frames from `timedBelow` on may be held back by a box the receive thread waits for.
  // Returns the first frame's number.
  std::size_t expectFramesAsSent(const std::string& path, std::size_t leastPackets,
                                 std::size_t timedBelow = SIZE_MAX) {
    const auto packets = recording::testing::probePackets(path);
    EXPECT_GE(packets.size(), leastPackets) << path;
    if (packets.empty()) return 0;
    const auto first = std::find(md5s.begin(), md5s.end(), packets[0].md5);
    EXPECT_NE(first, md5s.end()) << "the first packet is no frame sent";
    if (first == md5s.end()) return 0;
    const std::size_t i0 = std::size_t(first - md5s.begin());
    std::lock_guard lock(sentMutex);
    for (std::size_t k = 0; k < packets.size(); ++k) {
      SCOPED_TRACE("packet " + std::to_string(k));
      if (i0 + k >= sent.size()) {
        ADD_FAILURE() << "more packets than frames sent";
        break;
      }
      EXPECT_EQ(packets[k].md5, md5s[i0 + k]);
      EXPECT_EQ(packets[k].size, stream.frames[i0 + k].size());
      EXPECT_TRUE(packets[k].key);
      const double sentTicks =
          std::chrono::duration<double>(sent[i0 + k] - sent[i0]).count() * 100.0;
      if (i0 + k < timedBelow) {
        EXPECT_NEAR(double(packets[k].dts - packets[0].dts), sentTicks, 25.0);
      }
    }
    std::string errors;
    EXPECT_EQ(recording::testing::decodedFrames(path, errors), int(packets.size())) << errors;
    EXPECT_EQ(errors, "");
    return i0;
  }
  std::uintmax_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
  }
};

TEST_F(RecordingTest, ItemAndKeyRecordTheFramesAsSentWithTitleAndMarkOnScreenOnly) {
  ASSERT_NO_FATAL_FAILURE(startPeer());
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(kWidth, kHeight); }, 15s));
  EXPECT_FALSE(markShown()) << "the picture is red where the mark goes";
  EXPECT_EQ(title(), kTitle);

  const std::size_t sentBeforeStart = sentCount();
  ASSERT_NO_FATAL_FAILURE(openMenuItem("r"));
  ASSERT_TRUE(eventually([&] { return title() == kTitle + " [錄影]" && markShown(); }))
      << "title '" << title() << "'";
  EXPECT_TRUE(videoChanging(kWidth, 40, 100)) << "the video stood still while recording";
  ASSERT_EQ(recordings(workDir).size(), 1u);
  const std::string path = recordings(workDir)[0];
  EXPECT_EQ(fs::path(path).filename().string().rfind("127.0.0.1-", 0), 0u) << path;
  ASSERT_TRUE(eventually([&] { return fileSize(path) > 12 * stream.frames[0].size(); }));

  // A snapshot while recording holds the frame only.
  const std::size_t sentAtSnapshot = sentCount();
  input->click(window, kCaptureX, kButtonY);
  auto box = waitForTitled(kBoxTitle);
  ASSERT_TRUE(box);
  auto picture = snapshotPixels(fs::path(workDir) / "127.0.0.1.bmp", kWidth, kHeight);
  ASSERT_EQ(picture.size(), std::size_t(kWidth * kHeight));
  EXPECT_FALSE(red(picture[std::size_t(kMarkY) * kWidth + kMarkX])) << "the mark reached it";
  EXPECT_LT(bestMatch(picture, kWidth, kHeight, 200), 8.0);
  EXPECT_TRUE(markShown()) << "the mark went with the snapshot";
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  // The key R stops it.
  input->click(window, 60, 80);
  ASSERT_TRUE(input->key("r"));
  ASSERT_TRUE(eventually([&] { return title() == kTitle && !markShown(); }))
      << "title '" << title() << "'";
  const std::size_t sentAtStop = sentCount();
  EXPECT_TRUE(viewer->running());
  endViewer();

  const auto packets = recording::testing::probePackets(path);
  const std::size_t first = expectFramesAsSent(path, 10, sentAtSnapshot);
  EXPECT_GE(first, sentBeforeStart) << "a frame from before the start";
  EXPECT_LE(first + packets.size(), sentAtStop) << "a frame from after the stop";
  EXPECT_EQ(recordings(workDir).size(), 1u);
}

TEST_F(RecordingTest, KilledWhileRecordingLeavesAFileThatPlaysToWithinASecond) {
  ASSERT_NO_FATAL_FAILURE(startPeer());
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(kWidth, kHeight); }, 15s));
  input->click(window, 60, 80);
  ASSERT_TRUE(input->key("r"));
  ASSERT_TRUE(eventually([&] { return title() == kTitle + " [錄影]"; }));
  ASSERT_TRUE(eventually([&] { return recordings(workDir).size() == 1; }));
  const std::string path = recordings(workDir)[0];
  ASSERT_TRUE(eventually([&] { return fileSize(path) > 25 * stream.frames[0].size(); }))
      << fileSize(path) << " bytes after " << sentCount() << " frames; " << viewer->stderrText();
  viewer->signal(SIGKILL);
  const auto killedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(viewer->waitFor(10s));
  const std::size_t first = expectFramesAsSent(path, 20);
  const auto packets = recording::testing::probePackets(path);
  // Every frame sent a second or more before the kill is in the file.
  std::size_t dueBefore = 0;
  {
    std::lock_guard lock(sentMutex);
    while (dueBefore < sent.size() && sent[dueBefore] <= killedAt - 1s) ++dueBefore;
  }
  EXPECT_GE(first + packets.size(), dueBefore);
}

// A disk that fills: a 256 KiB tmpfs as the viewer's folder, in a mount namespace of its own.
TEST_F(RecordingTest, FullDiskGivesTheBoxAndLeavesAPlayableFileWhileTheVideoGoesOn) {
  if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace for a small tmpfs (needs root and unshare -m)";
  ASSERT_NO_FATAL_FAILURE(startPeer());
  const std::string disk = workDir + "/disk";
  fs::create_directory(disk);
  std::vector<std::string> env{xvfb.envEntry(), "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8",
                               "LC_ALL=C.UTF-8", kLsanOptions};
  viewer = std::make_unique<ChildProcess>(
      std::vector<std::string>{
          "/usr/bin/unshare", "-m", "/bin/sh", "-c",
          "mount -t tmpfs -o size=256k tmpfs \"$0\" && cd \"$0\" && exec \"$1\"", disk,
          LUMORA_BINARY},
      env, workDir);
  auto found = x->waitForWindow(kTitle, 15s);
  ASSERT_TRUE(found) << viewer->stderrText() << viewer->stdoutText();
  window = *found;
  ASSERT_TRUE(eventually([&] { return pictureShown(kWidth, kHeight); }, 15s));
  // The viewer's own view of its folder: the tmpfs.
  const std::string folder = "/proc/" + std::to_string(viewer->pid()) + "/cwd";
  input->click(window, 60, 80);
  ASSERT_TRUE(input->key("r"));
  auto box = x->waitForWindow(kBoxTitle, 30s);
  ASSERT_TRUE(box) << "no box when the disk filled";
  EXPECT_TRUE(eventually([&] { return title() == kTitle && !markShown(); }))
      << "title '" << title() << "'";
  // The video goes on while the box is open: the rows of it below the box change.
  {
    auto b = wm->frameRect(*box);
    auto w = wm->clientRect(window);
    ASSERT_TRUE(b && w);
    const int top = std::max(0, b->y + b->height - (w->y + 25) + 4);
    ASSERT_LT(top, kHeight - 20) << "the box covers the video";
    EXPECT_TRUE(videoChanging(kWidth, top, std::min(40, kHeight - top)))
        << "the video stopped with the recording";
  }
  ASSERT_EQ(recordings(folder).size(), 1u);
  const std::string path = recordings(folder)[0];
  expectFramesAsSent(path, 5);
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  endViewer();
}

// On X the frames go into the window past Qt's own copy of it; a window closed over a stalled
// video must leave the last frame, not what Qt painted last.
struct StalledVideoTest : DesktopFixture {
  Desktop desktop() const override { return Desktop::Openbox; }
  static constexpr int kTop = 4;
};

TEST_F(StalledVideoTest, TheLastFrameIsShownAgainWhereAWindowCoveredIt) {
  // Restart markers: the decoder's threads convert the slices for the screen.
  ASSERT_NO_FATAL_FAILURE(startWithVideo(640, 480, {"--restart-rows", "1"}));
  // Below the top rows, where the buttons' focus frames reach.
  auto video = [&] { return x->pixels(window, 0, 25 + kTop, 640, 480 - kTop); };
  // Some frames later, the stream stalls with its connection open.
  std::vector<std::uint32_t> last;
  auto stall = [&] {
    std::this_thread::sleep_for(500ms);
    server->signal(SIGSTOP);
    return eventually([&] {
      auto now = video();
      std::this_thread::sleep_for(300ms);
      last = video();
      return now == last && bestRegionMatch(last, 0, kTop, 640, 480 - kTop, 640, 480, 200) < 8.0;
    });
  };
  ASSERT_TRUE(stall()) << "the video never stood still";
  {
    testsupport::CoveringWindow cover(xvfb.name(), window, 100, 100, 300, 200);
    ASSERT_TRUE(eventually([&] { return video() != last; })) << "nothing came over the video";
  }
  EXPECT_TRUE(eventually([&] { return video() == last; }))
      << "the video area shows another picture after another window went";

  server->signal(SIGCONT);
  EXPECT_TRUE(videoChanging(640, 0, 480));
  ASSERT_TRUE(stall()) << "the video never stood still";
  input->click(window, 60, 80, 3);
  ASSERT_TRUE(eventually([&] { return video() != last; })) << "the menu never came over the video";
  ASSERT_TRUE(input->key("Escape"));
  EXPECT_TRUE(eventually([&] { return video() == last; }))
      << "the video area shows another picture after the menu";
  server->signal(SIGCONT);
  EXPECT_TRUE(videoChanging(640, 0, 480));
  endViewer();
}

struct PictureSize {
  int width, height;
};

TEST_P(DesktopTest, ClientAreaHoldsTheWholePictureAtZero25) {
  for (PictureSize size : {PictureSize{320, 240}, PictureSize{640, 480}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    ASSERT_NO_FATAL_FAILURE(startWithVideo(size.width, size.height));
    // The outer size is at least (w + 7) x (h + 50) and the client area holds the picture below
    // the buttons; without a frame the outer size is exactly that.
    ASSERT_TRUE(eventually([&] {
      auto client = wm->clientRect(window);
      return client && client->width >= size.width && client->height >= size.height + 25;
    }));
    auto frame = wm->frameRect(window);
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->width, size.width + 7);
    EXPECT_GE(frame->height, size.height + 50);
    if (!underWm()) {
      EXPECT_EQ(frame->width, size.width + 7);
      EXPECT_EQ(frame->height, size.height + 50);
    } else {
      auto extents = wm->frameExtents(window);
      ASSERT_TRUE(extents);
      if (GetParam() == Desktop::OpenboxTallTitle) {
        EXPECT_GE(extents->top, 30);
      }
      auto client = wm->clientRect(window);
      // A frame thicker than the thin one makes the window grow, never the picture shrink.
      EXPECT_EQ(client->height,
                std::max(size.height + 25, size.height + 50 - extents->top - extents->bottom));
    }
    EXPECT_TRUE(pictureShown(size.width, size.height));
    endViewer();
    server.reset();
  }
}

TEST_P(DesktopTest, StatsOverlayComesAndGoesAndNeverReachesASnapshot) {
  ASSERT_NO_FATAL_FAILURE(startWithVideo(320, 240, {"--codec", "raw"}));
  // The overlay's corner, inside its box: off at start, so the picture is all there.
  constexpr int kX = 8, kY = 8, kW = 100, kH = 30;
  auto cornerMatch = [&] {
    return bestRegionMatch(x->pixels(window, kX, 25 + kY, kW, kH), kX, kY, kW, kH, 320, 240, 200);
  };
  EXPECT_LT(cornerMatch(), 8.0);
  input->movePointer(window, 60, 80);
  ASSERT_TRUE(input->key("i"));
  ASSERT_TRUE(eventually([&] { return cornerMatch() > 30.0; })) << "no overlay came";
  EXPECT_TRUE(viewer->running());
  EXPECT_TRUE(videoChanging()) << "the video stood still under the overlay";

  // A snapshot while the overlay shows holds the frame only.
  input->click(window, kCaptureX, kButtonY);
  auto box = waitForTitled(kBoxTitle);
  ASSERT_TRUE(box);
  const fs::path file = fs::path(workDir) / "127.0.0.1.bmp";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_GT(cornerMatch(), 30.0) << "the overlay went with the snapshot";
  auto picture = snapshotPixels(file, 320, 240);
  ASSERT_EQ(picture.size(), 320u * 240u);
  EXPECT_LT(bestMatch(picture, 320, 240, 200), 1.0);
  std::vector<std::uint32_t> snapshotCorner;
  for (int y = kY; y < kY + kH; ++y)
    for (int col = kX; col < kX + kW; ++col)
      snapshotCorner.push_back(picture[std::size_t(y) * 320 + col]);
  EXPECT_LT(bestRegionMatch(snapshotCorner, kX, kY, kW, kH, 320, 240, 200), 1.0);
  ASSERT_NO_FATAL_FAILURE(answer(*box));
  ASSERT_TRUE(eventually([&] { return x->windowsTitled(kBoxTitle).empty(); }));

  // The box has gone; a click gives the main window the keyboard again.
  input->click(window, 60, 80);
  ASSERT_TRUE(input->key("i"));
  EXPECT_TRUE(eventually([&] { return cornerMatch() < 8.0; })) << "the overlay stayed";
  EXPECT_TRUE(eventually([&] { return pictureShown(320, 240); }));
  endViewer();
}

// How the windows look under openbox: what the screen shows, read back from it.
class LookTest : public DesktopTest {};

std::uint32_t channelSum(std::uint32_t p) {
  return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
}
bool bluish(std::uint32_t p) {
  return int(p & 0xFF) > int(p >> 16 & 0xFF) + 40;
}

struct Box {
  int left, top, right, bottom;  // inclusive
  bool intersects(const Box& o) const {
    return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
};

// The groups of pixels that differ from `background`, each with its neighbours up to `reach`
// pixels away (so a line of text is one group), as bounding boxes.
std::vector<Box> inkGroups(const std::vector<std::uint32_t>& pixels, int width, int height,
                           std::uint32_t background, int reach) {
  std::vector<int> group(pixels.size(), -1);
  std::vector<Box> boxes;
  auto ink = [&](int x, int y) { return pixels[std::size_t(y * width + x)] != background; };
  for (int y0 = 0; y0 < height; ++y0)
    for (int x0 = 0; x0 < width; ++x0) {
      if (!ink(x0, y0) || group[std::size_t(y0 * width + x0)] >= 0) continue;
      const int id = int(boxes.size());
      Box box{x0, y0, x0, y0};
      std::vector<std::pair<int, int>> todo = {{x0, y0}};
      group[std::size_t(y0 * width + x0)] = id;
      while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
               std::max(box.bottom, y)};
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height || !ink(nx, ny)) continue;
            int& g = group[std::size_t(ny * width + nx)];
            if (g < 0) {
              g = id;
              todo.emplace_back(nx, ny);
            }
          }
      }
      boxes.push_back(box);
    }
  return boxes;
}

// The progress window shows its two labels, the path, the bar and 取消 whole, each on its own
// patch of the page's grey: five groups of ink whose boxes do not meet, the framed three with
// frames drawn all along their top and bottom edges (nothing peeks out from under them).
TEST_P(LookTest, ProgressWindowShowsEveryControlWholeAndNoneOverAnother) {
  auto receiver = std::make_unique<testsupport::SlowReceiver>(8850);
  ASSERT_TRUE(receiver->bound());
  const std::string path = writeBigFile();
  ASSERT_NO_FATAL_FAILURE(startWithVideo(320, 240));
  auto before = windowsNow();
  input->click(window, kSendX, kButtonY);
  auto open = waitForNewWindow(before);
  ASSERT_TRUE(open) << "no Open dialog";
  ASSERT_NO_FATAL_FAILURE(chooseInOpenDialog(*open, path));
  auto progress = waitForTitled(kProgressTitle);
  ASSERT_TRUE(progress) << "the progress window was not seen";
  ASSERT_TRUE(eventually([&] { return receiver->received() > 0; }));
  input->movePointer(window, 300, 200);  // no hover on 取消
  std::this_thread::sleep_for(500ms);
  auto geometry = x->geometry(*progress);
  ASSERT_TRUE(geometry);
  const int width = geometry->width, height = geometry->height;
  const auto pixels = x->pixels(*progress, 0, 0, width, height);
  ASSERT_EQ(pixels.size(), std::size_t(width * height));
  {
    // For a person to look at: the window as the screen shows it.
    std::ofstream shot(SCREENSHOT_FOLDER "/lumora-progress-window.ppm", std::ios::binary);
    shot << "P6 " << width << " " << height << " 255\n";
    for (auto p : pixels) shot << char(p >> 16) << char(p >> 8) << char(p);
  }
  auto boxes = inkGroups(pixels, width, height, 0xD3D3D3, 2);
  std::string found;
  for (auto& b : boxes)
    found += " [" + std::to_string(b.left) + "," + std::to_string(b.top) + " - " +
             std::to_string(b.right) + "," + std::to_string(b.bottom) + "]";
  ASSERT_EQ(boxes.size(), 5u) << "groups of ink:" << found;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(boxes[i].intersects(boxes[j])) << "overlapping:" << found;
  // The three widest are the path, the bar and the button; a frame of each runs whole.
  std::sort(boxes.begin(), boxes.end(),
            [](const Box& a, const Box& b) { return a.right - a.left > b.right - b.left; });
  for (int i = 0; i < 3; ++i) {
    const Box& b = boxes[std::size_t(i)];
    for (int y : {b.top, b.bottom}) {
      int grey = 0;
      for (int xx = b.left + 3; xx <= b.right - 3; ++xx)
        grey += pixels[std::size_t(y * width + xx)] == 0xD3D3D3;
      EXPECT_EQ(grey, 0) << "a gap in the frame at row " << y << " of" << found;
    }
  }
  input->movePointer(*progress, 10, 10);
  ASSERT_TRUE(input->key("Escape"));
  receiver->stopCrawling();
  EXPECT_TRUE(eventually([&] { return receiver->senderClosed(); }, 20s));
  endViewer();
}

// The main window's two flat buttons: a thin frame around each, lighter under the pointer, and
// the focus mark in the highlight colour on the one that Tab moves to; Space then runs it.
TEST_P(LookTest, MainWindowButtonsHaveAFrameAHoverAndTheFocusMark) {
  ASSERT_NO_FATAL_FAILURE(startWithVideo(320, 240));
  input->movePointer(window, 300, 200);
  std::this_thread::sleep_for(300ms);
  // Row 4 crosses each button between its top frame and its text: only the side frames show.
  auto row = x->pixels(window, 0, 4, 320, 1);
  ASSERT_EQ(row.size(), 320u);
  const std::uint32_t background = row[319];
  std::vector<int> edges;
  for (int i = 0; i < 320; ++i) {
    const bool ink = channelSum(row[std::size_t(i)]) + 60 < channelSum(background) ||
                     bluish(row[std::size_t(i)]);
    if (ink && (i == 0 || edges.empty() || edges.back() != i - 1)) edges.push_back(i);
    if (ink && !edges.empty()) edges.back() = i;
  }
  ASSERT_EQ(edges.size(), 4u) << "side frames of two buttons in the row";
  // The buttons span from the first to the second and from the third to the fourth edge.
  const int captureRight = edges[1], sendLeft = edges[2], sendRight = edges[3];
  auto focusInk = [&](int left, int right) {
    auto top = x->pixels(window, left, 0, right - left + 1, 2);
    return std::count_if(top.begin(), top.end(), bluish);
  };
  const int width0 = captureRight + 1;
  const bool captureHadFocus = focusInk(0, captureRight) > width0;
  const bool sendHadFocus = focusInk(sendLeft, sendRight) > (sendRight - sendLeft);
  EXPECT_NE(captureHadFocus, sendHadFocus) << "one button carries the focus mark";

  // Under the pointer the send button's face turns lighter.
  const int faceX = sendLeft + 4, faceY = 18;
  const std::uint32_t face = x->pixels(window, faceX, faceY, 1, 1).at(0);
  input->movePointer(window, faceX, faceY);
  EXPECT_TRUE(eventually(
      [&] { return channelSum(x->pixels(window, faceX, faceY, 1, 1).at(0)) > channelSum(face); },
      3s))
      << "no hover state";
  input->movePointer(window, 300, 200);

  ASSERT_TRUE(input->key("Tab"));
  EXPECT_TRUE(
      eventually([&] { return (focusInk(0, captureRight) > width0) != captureHadFocus; }, 3s))
      << "Tab did not move the focus mark";
  const bool captureHasFocus = focusInk(0, captureRight) > width0;
  EXPECT_EQ(focusInk(sendLeft, sendRight) > (sendRight - sendLeft), !captureHasFocus);
  auto shotBefore = windowsNow();
  ASSERT_TRUE(input->key("space"));
  if (captureHasFocus) {
    auto box = waitForTitled(kBoxTitle);
    ASSERT_TRUE(box) << "Space on the marked capture button saved no snapshot";
    ASSERT_NO_FATAL_FAILURE(answer(*box));
  } else {
    auto openDialog = waitForNewWindow(shotBefore);
    ASSERT_TRUE(openDialog) << "Space on the marked send button opened no Open dialog";
    ASSERT_TRUE(input->key("Escape"));
  }
  endViewer();
}

// A message box is wide enough for openbox to write its whole caption, even the narrowest
// one, "連線中斷": the frame holds the
// caption in the title font, the icon and the three buttons (each as wide as the title bar is
// high) and the margins.
TEST_P(LookTest, MessageBoxIsWideEnoughForItsCaption) {
  // The narrowest box: "連線中斷" when the server ends the stream.
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "10", "--frames", "5"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  auto box = waitForTitled(kBoxTitle);
  ASSERT_TRUE(box) << "no box";
  ASSERT_TRUE(eventually([&] { return wm->frameExtents(*box).has_value(); }));
  auto extents = wm->frameExtents(*box);
  auto frame = wm->frameRect(*box);
  ASSERT_TRUE(extents && frame);
  static int argc = 1;
  static char name[] = "desktop_tests";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QGuiApplication> gui;
  if (!QGuiApplication::instance()) gui = std::make_unique<QGuiApplication>(argc, argv);
  QFont titleFont(testsupport::kTitleFontFamily);
  titleFont.setPointSize(9);  // openbox's default title size
  titleFont.setBold(true);
  const int caption = QFontMetrics(titleFont).horizontalAdvance(QString::fromStdString(kBoxTitle));
  const int needed = caption + 4 * extents->top + 16;
  EXPECT_GE(frame->width, needed) << "caption " << caption << " px, title bar " << extents->top
                                  << " px high";
  ASSERT_NO_FATAL_FAILURE(answer(*box));
}

INSTANTIATE_TEST_SUITE_P(Desktops, LookTest, ::testing::Values(Desktop::Openbox), desktopName);

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest,
                         ::testing::Values(Desktop::BareX, Desktop::Openbox,
                                           Desktop::OpenboxTallTitle),
                         desktopName);

}  // namespace
}  // namespace lumora
