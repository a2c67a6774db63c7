// The game's X11 front end on a private X server: where the window lies, what it shows, how it
// answers clicks, exposures and stop requests, and how it refuses bad input. zoo's X11 screen
// backend serves as the test's eyes and mouse.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "openbox_session.h"
#include "xvfb.h"
#include "zoo/core/board_search.h"
#include "zoo/core/play_cycle.h"
#include "zoo/core/tiles.h"
#include "zoo/platform/x11/x11_screen.h"

namespace tilegame {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::XvfbDisplay;

// Row 0 reads 1 1 2 1: swapping (2,0) with (3,0) completes a line. A special tile at (7,7).
const char* const kRows[8] = {"11215212", "34343434", "12121212", "34343434",
                              "56565656", "79797979", "56565656", "79797978"};

// Joins the rows top to bottom into the 64-digit text the game prints after "board " and
// readDigits returns.
std::string layoutDigits() {
  std::string digits;
  for (const char* row : kRows) digits += row;
  return digits;
}

// One row per line is the file format --board reads; the path is returned so TearDown can remove
// the file.
std::string writeLayout(const std::string& name) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream out(path);
  for (const char* row : kRows) out << row << "\n";
  return path;
}

// zoo::board is indexed [column][row], so the row loop is outermost to give the same row-major
// text as the game's board line.
std::string readDigits(zoo::Screen& screen, int x, int y) {
  zoo::readBoard(screen, x, y);
  std::string digits;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) digits += char('0' + zoo::board[c][r]);
  return digits;
}

// Each case runs on the bare X server and under a window manager.
class GameOnDisplay : public ::testing::TestWithParam<bool> {
 protected:
  // The order matters. The window manager starts before the game, and the screen is opened only
  // once the game has printed its board line. X11Screen::open takes no display name, so DISPLAY is
  // set just before it.
  void SetUp() override {
    ASSERT_TRUE(display_.ok());
    if (GetParam()) {
      openbox_ = std::make_unique<testsupport::OpenboxSession>(display_.name());
      ASSERT_TRUE(openbox_->ok()) << openbox_->stderrText();
    }
    // A name of this process's own: CTest runs the cases side by side, and each removes its file.
    layout_ = writeLayout("tilegame_window_layout-" + std::to_string(getpid()) + ".txt");
    // The point 201,151 is the board origin every test then expects; seed 3 reappears in the first
    // log line.
    game_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{TILEGAME_BINARY, "--at", "201,151",
                                                                "--seed", "3", "--board", layout_},
                                       std::vector<std::string>{display_.envEntry()});
    ASSERT_TRUE(game_->waitForOutput("board ", 10s)) << game_->stderrText();
    setenv("DISPLAY", display_.name().c_str(), 1);
    std::string error;
    screen_ = zoo::X11Screen::open(error);
    ASSERT_TRUE(screen_) << error;
  }
  // The screen connection closes before the game process is released, then the window manager,
  // then the layout file is removed.
  void TearDown() override {
    screen_.reset();
    game_.reset();
    openbox_.reset();
    std::remove(layout_.c_str());
  }

  // Uses the same board origin that was passed with --at.
  void click(int c, int r) { zoo::clickCell(*screen_, {201, 151}, c, r); }

  // A fresh fixture, and so a fresh 640 by 480 server, is made for each test.
  XvfbDisplay display_{640, 480};
  std::unique_ptr<testsupport::OpenboxSession> openbox_;
  std::string layout_;
  std::unique_ptr<ChildProcess> game_;
  std::unique_ptr<zoo::X11Screen> screen_;
};

TEST_P(GameOnDisplay, ShowsTheLayoutWithItsSignatureAtTheGivenPoint) {
  // With --board the log opens with exactly three lines: the seed, "layout", then the layout's
  // digits.
  EXPECT_EQ(game_->stdoutText(), "seed 3\nlayout\nboard " + layoutDigits() + "\n");
  std::ostringstream out;
  auto origin = zoo::findBoard(*screen_, out);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->x, 201);
  EXPECT_EQ(origin->y, 151);
  EXPECT_EQ(readDigits(*screen_, 201, 151), layoutDigits());
}

TEST_P(GameOnDisplay, ClicksSelectSwapAndUseTheSpecialTileAndTheLogSaysSo) {
  click(0, 4);  // 5 with 7 below: no line
  click(0, 5);
  // A swap that makes no line is logged as rejected.
  ASSERT_TRUE(game_->waitForOutput("swap 0,4 0,5 rejected\n", 5s)) << game_->stdoutText();
  click(2, 0);
  click(3, 0);
  // The kept line continues with its clear counts, so only its start is awaited.
  ASSERT_TRUE(game_->waitForOutput("swap 2,0 3,0 kept", 5s)) << game_->stdoutText();
  // The new board's line follows the swap line.
  std::string shown;
  // Polls for up to 5 s, every 10 ms, until a whole 64-digit board line follows the kept swap.
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       shown.size() < 64 && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(10ms)) {
    std::string log = game_->stdoutText();
    // Searching for "board " from the kept line skips the initial layout's board line.
    std::size_t kept = log.find("swap 2,0 3,0 kept"), board = log.find("board ", kept);
    // A newline after it means all 64 digits have been written; board + 6 skips "board ".
    if (board != std::string::npos && log.find('\n', board) != std::string::npos)
      shown = log.substr(board + 6, 64);
  }
  ASSERT_EQ(shown.size(), 64u) << game_->stdoutText();
  // The board line is printed after the new board is drawn: the screen shows it already.
  EXPECT_EQ(readDigits(*screen_, 201, 151), shown);
  // The swap cleared row 0's line, so the shown board cannot equal the layout.
  EXPECT_NE(shown, layoutDigits());

  // Find the special tile (it may have fallen) and use it.
  std::size_t at = shown.find('8');
  ASSERT_NE(at, std::string::npos) << shown;
  // The index is row-major: the column is at % 8 and the row is at / 8. For example, index 63 is
  // cell (7,7).
  click(int(at % 8), int(at / 8));
  ASSERT_TRUE(game_->waitForOutput(
      "special " + std::to_string(at % 8) + "," + std::to_string(at / 8) + " kind ", 5s))
      << game_->stdoutText();

  const std::string log = game_->stdoutText();
  // Only the first click of a pair logs "select"; the second logs the swap.
  EXPECT_NE(log.find("select 0,4\nswap 0,4 0,5 rejected\nselect 2,0\nswap 2,0 3,0 kept cleared "),
            std::string::npos)
      << log;
  // No board line for a rejected swap: the board did not change.
  EXPECT_EQ(log.find("rejected\nboard"), std::string::npos) << log;
}

TEST_P(GameOnDisplay, RedrawsWhatAnotherWindowHadCovered) {
  // A separate connection owns the covering window, apart from the screen used for reading.
  Display* d = XOpenDisplay(display_.name().c_str());
  ASSERT_TRUE(d);
  XSetWindowAttributes a{};
  // override_redirect keeps a window manager from moving or framing the cover. Under both
  // parameters it then spans x 150 to 550 and y 100 to 460, over the board at 201,151.
  a.override_redirect = True;
  a.background_pixel = BlackPixel(d, DefaultScreen(d));
  Window cover = XCreateWindow(d, DefaultRootWindow(d), 150, 100, 400, 360, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, cover);
  XSync(d, False);
  // Gives the server time to paint the cover before the board is read.
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(readDigits(*screen_, 201, 151), layoutDigits()) << "the cover did not cover";
  XDestroyWindow(d, cover);
  XSync(d, False);
  std::string seen;
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    seen = readDigits(*screen_, 201, 151);
    if (seen == layoutDigits()) break;
  }
  EXPECT_EQ(seen, layoutDigits());
  XCloseDisplay(d);
}

TEST_P(GameOnDisplay, RightClickEndsTheGame) {
  Display* d = XOpenDisplay(display_.name().c_str());
  ASSERT_TRUE(d);
  // Button 3 is the X right button; 250,200 lies past the board origin at 201,151.
  XTestFakeMotionEvent(d, DefaultScreen(d), 250, 200, CurrentTime);
  XTestFakeButtonEvent(d, 3, True, CurrentTime);
  XTestFakeButtonEvent(d, 3, False, CurrentTime);
  XSync(d, False);
  // An empty result means the game was still running after 5 s.
  auto status = game_->waitFor(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(testsupport::exitCode(*status), 0);
  XCloseDisplay(d);
}

TEST_P(GameOnDisplay, SigintEndsTheGame) {
  game_->signal(SIGINT);
  auto status = game_->waitFor(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(testsupport::exitCode(*status), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameOnDisplay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Gives the readable suffixes BareX and Openbox.
                           return info.param ? "Openbox" : "BareX";
                         });

struct RefusalCase {
  std::vector<std::string> args;
  int exitCode;
  const char* stderrPart;
};

TEST(TilegameRefuses, BadInputWithAMessageAndNoWindow) {
  const std::string bad = ::testing::TempDir() + "tilegame_bad_layout.txt";
  {
    std::ofstream out(bad);
    // A single row of seven digits.
    out << "1234567\n";
  }
  const RefusalCase cases[] = {
      {{"--at", "12"}, 2, "--at expects X,Y"},
      {{"--seed", "x"}, 2, "--seed expects"},
      {{"--bogus"}, 2, "unknown option"},
      {{"--board", bad}, 2, "expected 8 digits"},
      {{"--board", "/nonexistent/layout"}, 2, "cannot open"},
  };
  for (const RefusalCase& c : cases) {
    std::vector<std::string> argv{TILEGAME_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // NoDisplayIsExitOneNamingIt shows :7998 makes the game exit with 1, so exit 2 here shows the
    // bad argument was caught before any display connection.
    ChildProcess game(argv, {"DISPLAY=:7998"});
    auto status = game.waitFor(10s);
    ASSERT_TRUE(status.has_value()) << c.args[0];
    EXPECT_EQ(testsupport::exitCode(*status), c.exitCode) << c.args[0];
    EXPECT_NE(game.stderrText().find(c.stderrPart), std::string::npos)
        << c.args[0] << ": " << game.stderrText();
    // A refusal prints no seed or board lines.
    EXPECT_EQ(game.stdoutText(), "") << c.args[0];
  }
  std::remove(bad.c_str());
}

TEST(TilegameRefuses, NoDisplayIsExitOneNamingIt) {
  ChildProcess game({TILEGAME_BINARY, "--seed", "1"}, {"DISPLAY=:7998"});
  auto status = game.waitFor(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(testsupport::exitCode(*status), 1);
  EXPECT_NE(game.stderrText().find(":7998"), std::string::npos) << game.stderrText();
}

TEST(TilegameHelp, PrintsUsageAndExitsZero) {
  ChildProcess game({TILEGAME_BINARY, "--help"}, {"DISPLAY=:7998"});
  auto status = game.waitFor(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(testsupport::exitCode(*status), 0);
  // rfind with position 0 matches only at the start, so the output must begin with the usage line.
  EXPECT_EQ(game.stdoutText().rfind("usage: tilegame", 0), 0u) << game.stdoutText();
}

}  // namespace
}  // namespace tilegame
