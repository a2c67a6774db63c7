// zoo.exe and tilegame.exe under Wine on a private X server, as a person runs them: both real
// programs, both logs compared (play_logs.h), stopped from the console.
//
// Wine allowances:
//  - WineClicksReachWineWindowsOnly: synthetic clicks go to Wine's own windows, so zoo.exe plays
//    the Win32 tile game (the X11 one would never see them).
//  - WineCursorRace (below, in the game): a click may land on the previous click's cell.
//  - WineCtrlBreakNotDelivered, WineBareConsole: see where the programs are stopped.
//  - WineIsAlwaysDpiAware: see the manifest test.
//  - WineShowsPaintLate: a window's picture reaches the X server a little after it is drawn.
//  - WineStartsSlowly: the first program of a run starts Wine's desktop and services; waits for
//    a program's first line are generous.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "play_logs.h"
#include "tools/tilegame/core/board_file.h"
#include "tools/tilegame/core/event_log.h"
#include "tools/tilegame/core/game.h"
#include "tools/tilegame/render/board_renderer.h"
#include "win32_child.h"
#include "zoo/platform/win32/gdi_screen.h"

namespace {

using namespace std::chrono_literals;
using tilegame::testing::hasOnlyWindowsLineEnds;
using tilegame::testing::unixLineEnds;
using tilegame::testing::Win32Child;

std::string besideThisProgram(const char* name) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string self(path, n);
  return self.substr(0, self.find_last_of("\\/") + 1) + name;
}

const std::string kZoo = besideThisProgram("zoo.exe");
const std::string kTilegame = besideThisProgram("tilegame.exe");

class WindowsPrograms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The children share a console with this program, so that Ctrl+C reaches them.
    // WineBareConsole: a program that Wine starts without a terminal has a console that takes
    // no control events; a console of its own (hidden) does.
    if (!GetConsoleWindow()) {
      FreeConsole();
      if (AllocConsole())
        if (HWND console = GetConsoleWindow()) ShowWindow(console, SW_HIDE);
    }
    // This program takes the Ctrl+C it sends to its children and goes on. (Ignoring it with a
    // null handler would pass the ignoring on to the children.)
    SetConsoleCtrlHandler(keepRunning, TRUE);
  }
  static BOOL WINAPI keepRunning(DWORD) { return TRUE; }
};

TEST_F(WindowsPrograms, ZooPlaysTheGameStopsOnCtrlCAndTheGameOnClose) {
  const std::string layout = tilegame::testing::writeFiveMakerLayout();
  // The game is stopped by closing its window; WineCtrlBreakNotDelivered: Ctrl+Break, which
  // would reach it alone, is refused by Wine 8, and the Ctrl+C for zoo must not reach it.
  Win32Child game(kTilegame, {"--at", "61,43", "--seed", "7", "--board", layout},
                  Win32Child::CtrlC::Ignored);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.waitForOutput("board ", 30s)) << game.stderrBytes();

  Win32Child bot(kZoo, {});
  ASSERT_TRUE(bot.started());
  // A bounded game: about 70 cycles of zoo.
  std::this_thread::sleep_for(15s);
  ASSERT_TRUE(Win32Child::controlC());
  auto botStatus = bot.waitFor(3s);
  ASSERT_TRUE(botStatus.has_value()) << "zoo.exe did not stop on Ctrl+C";
  EXPECT_EQ(*botStatus, DWORD(STATUS_CONTROL_C_EXIT));

  const std::string zooOut = bot.stdoutBytes();
  tilegame::testing::waitForGameToTakeZoosClicks(unixLineEnds(zooOut),
                                                 [&] { return unixLineEnds(game.stdoutBytes()); });
  ASSERT_TRUE(game.closeWindows(L"TilegameWindow"));
  auto gameStatus = game.waitFor(3s);
  ASSERT_TRUE(gameStatus.has_value()) << "tilegame.exe did not end when its window was closed";
  EXPECT_EQ(*gameStatus, 0u);

  const std::string gameOut = game.stdoutBytes();
  EXPECT_TRUE(hasOnlyWindowsLineEnds(zooOut)) << "zoo.exe's output is not text mode";
  EXPECT_TRUE(hasOnlyWindowsLineEnds(gameOut)) << "tilegame.exe's output is not text mode";
  // WineCursorRace: the game's process may still move the cursor to where its X server last
  // reported it after zoo's SetCursorPos, so a click can land on the previous click's cell.
  tilegame::testing::Allowances wine;
  wine.clickMayLandWhereTheCursorWas = true;
  tilegame::testing::expectZooPlayedWell(unixLineEnds(zooOut), unixLineEnds(gameOut), wine);
  std::remove(layout.c_str());
}

TEST_F(WindowsPrograms, ZooWithNoBoardSaysSoRescansAndStopsOnCtrlC) {
  Win32Child bot(kZoo, {});
  ASSERT_TRUE(bot.started());
  const std::string line = "zoo keeper not found, scanning again\n";
  // The pause between scans is the core's (its tests count it); here: it scans on and on.
  ASSERT_TRUE(bot.waitForOutput(line + line + line, 30s)) << bot.stderrBytes();
  ASSERT_TRUE(Win32Child::controlC());
  auto status = bot.waitFor(3s);
  ASSERT_TRUE(status.has_value()) << "zoo.exe did not stop on Ctrl+C";
  EXPECT_EQ(*status, DWORD(STATUS_CONTROL_C_EXIT));
  EXPECT_TRUE(hasOnlyWindowsLineEnds(bot.stdoutBytes()));
  const std::string out = unixLineEnds(bot.stdoutBytes());
  EXPECT_EQ(out.find("find zoo keeper"), std::string::npos);
  for (std::size_t at = 0; at < out.size(); at += line.size())
    EXPECT_EQ(out.substr(at, line.size()), line) << out;
}

TEST_F(WindowsPrograms, TheGameEndsOnARightClick) {
  Win32Child game(kTilegame, {"--at", "120,90", "--seed", "3"});
  ASSERT_TRUE(game.waitForOutput("board ", 30s)) << game.stderrBytes();
  SetCursorPos(150, 120);
  mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
  auto status = game.waitFor(5s);
  ASSERT_TRUE(status.has_value()) << "tilegame.exe did not end on a right click";
  EXPECT_EQ(*status, 0u);
}

// The Win32 window shows, pixel for pixel, what the renderer draws for the game's board, at the
// point --at names.
TEST_F(WindowsPrograms, TheWindowShowsTheRenderedBoardAtTheGivenPoint) {
  const std::string layout = tilegame::testing::writeFiveMakerLayout();
  std::string error;
  auto grid = tilegame::readLayoutFile(layout, error);
  ASSERT_TRUE(grid) << error;
  tilegame::Game expectedGame(5, *grid);
  tilegame::Image expected(tilegame::kWindowWidth, tilegame::kWindowHeight);
  tilegame::renderBoard(expected, expectedGame.grid(), std::nullopt, 0);

  Win32Child game(kTilegame, {"--at", "201,151", "--seed", "5", "--board", layout});
  ASSERT_TRUE(game.waitForOutput("board ", 30s)) << game.stderrBytes();
  std::string lines = "seed 5\nlayout\n";
  if (expectedGame.dealtAtStart()) lines += "deal\n";
  lines += tilegame::boardLine(expectedGame.grid());
  lines += '\n';
  EXPECT_EQ(unixLineEnds(game.stdoutBytes()), lines);

  auto screen = zoo::GdiScreen::open(error);
  ASSERT_TRUE(screen) << error;
  const int left = 201 - tilegame::kMargin, top = 151 - tilegame::kMargin;
  auto mismatches = [&] {
    zoo::ScreenBatch batch(*screen, {left, top, expected.width(), expected.height()});
    int wrong = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x) {
        tilegame::Rgb c = expected.rgb(x, y);
        wrong += screen->getPixel(left + x, top + y) != zoo::makeColor(c.red, c.green, c.blue);
      }
    return wrong;
  };
  // WineShowsPaintLate: the picture reaches the X server a little after the game drew it.
  int wrong = mismatches();
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       wrong && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms))
    wrong = mismatches();
  EXPECT_EQ(wrong, 0) << "pixels that differ from the rendered picture";
  ASSERT_TRUE(game.closeWindows(L"TilegameWindow"));
  EXPECT_EQ(game.waitFor(5s), std::optional<DWORD>(0));
  std::remove(layout.c_str());
}

// The manifest in each program's resources declares per-monitor DPI awareness.
// WineIsAlwaysDpiAware: Wine reports every program as per-monitor aware, manifest or not, so
// the test reads the manifest itself rather than asking the running program.
TEST(WindowsProgramFiles, EachDeclaresPerMonitorDpiAwareness) {
  for (const std::string& program : {kZoo, kTilegame}) {
    HMODULE file = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(file) << program;
    HRSRC found = FindResourceA(file, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_TRUE(found) << program << " has no application manifest";
    HGLOBAL loaded = LoadResource(file, found);
    const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                               SizeofResource(file, found));
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
    FreeLibrary(file);
  }
}

std::string lastLine(const std::string& text) {
  std::size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  std::size_t start = end ? text.rfind('\n', end - 1) : std::string::npos;
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

bool waitForZooClicks(const Win32Child& bot, std::size_t clicks, std::chrono::seconds timeout) {
  for (auto deadline = std::chrono::steady_clock::now() + timeout;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms))
    if (tilegame::testing::zooClicks(unixLineEnds(bot.stdoutBytes())) >= clicks) return true;
  return false;
}

// The person at the mouse throws the pointer into each corner of the screen in turn while zoo.exe
// plays: zoo.exe stops before its next click, says why and ends with status 3.
TEST_F(WindowsPrograms, ThePointerThrownIntoACornerStopsZooBeforeItsNextClick) {
  Win32Child game(kTilegame, {"--at", "61,43", "--seed", "11"}, Win32Child::CtrlC::Ignored);
  ASSERT_TRUE(game.waitForOutput("board ", 30s)) << game.stderrBytes();
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  const POINT corners[] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
  for (POINT corner : corners) {
    SetCursorPos(width / 2, height / 2);
    Win32Child bot(kZoo, {});
    ASSERT_TRUE(bot.started());
    ASSERT_TRUE(waitForZooClicks(bot, 6, 30s)) << bot.stdoutBytes() << bot.stderrBytes();
    SetCursorPos(corner.x, corner.y);
    auto status = bot.waitFor(5s);
    ASSERT_TRUE(status.has_value()) << "zoo.exe went on playing: " << bot.stdoutBytes();
    EXPECT_EQ(*status, 3u);
    const std::string out = unixLineEnds(bot.stdoutBytes());
    EXPECT_EQ(lastLine(out), "stopped: the pointer is in a corner of the screen (" +
                                 std::to_string(corner.x) + "," + std::to_string(corner.y) +
                                 "), nothing more is clicked")
        << out;
    // Every click begins with a cursor move: the cursor still in the corner means zoo.exe
    // clicked nothing after the throw.
    POINT now{};
    ASSERT_TRUE(GetCursorPos(&now));
    EXPECT_EQ(now.x, corner.x);
    EXPECT_EQ(now.y, corner.y);
  }
  ASSERT_TRUE(game.closeWindows(L"TilegameWindow"));
  EXPECT_EQ(game.waitFor(5s), std::optional<DWORD>(0));
}

// The board flush with the screen's top-left corner: the search leaves the cursor on the origin
// (1, 1), inside the corner square; that is zoo.exe's own doing and it plays on.
TEST_F(WindowsPrograms, ABoardAtTheScreensCornerIsPlayed) {
  const std::string layout = tilegame::testing::writeFiveMakerLayout();
  Win32Child game(kTilegame, {"--at", "1,1", "--seed", "7", "--board", layout},
                  Win32Child::CtrlC::Ignored);
  ASSERT_TRUE(game.waitForOutput("board ", 30s)) << game.stderrBytes();
  Win32Child bot(kZoo, {});
  ASSERT_TRUE(bot.started());
  ASSERT_TRUE(waitForZooClicks(bot, 20, 30s)) << bot.stdoutBytes() << bot.stderrBytes();
  ASSERT_TRUE(Win32Child::controlC());
  auto status = bot.waitFor(3s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, DWORD(STATUS_CONTROL_C_EXIT));
  EXPECT_EQ(bot.stdoutBytes().find("stopped:"), std::string::npos) << bot.stdoutBytes();
  ASSERT_TRUE(game.closeWindows(L"TilegameWindow"));
  EXPECT_EQ(game.waitFor(5s), std::optional<DWORD>(0));
  std::remove(layout.c_str());
}

// zoo.exe's options answer before the screen or the mouse is touched (a board with moves is on
// the screen); anything else is refused with the usage on standard error and status 2.
TEST_F(WindowsPrograms, ZooOptionsAnswerWithoutTouchingTheScreenOrTheMouse) {
  Win32Child game(kTilegame, {"--at", "61,43", "--seed", "11"});
  ASSERT_TRUE(game.waitForOutput("board ", 30s)) << game.stderrBytes();
  SetCursorPos(400, 420);
  const std::string usage = "usage: zoo [--help | --version]\n";
  const struct {
    std::vector<std::string> args;
    DWORD status;
    std::string out, err;  // the start of each
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, "zoo 1.0.0.1\n", ""},
      {{"--verbose"}, 2, "", "zoo: unexpected argument '--verbose'\n" + usage},
      {{"/?"}, 2, "", "zoo: unexpected argument '/?'\n" + usage},
  };
  for (const auto& c : cases) {
    Win32Child bot(kZoo, c.args);
    auto status = bot.waitFor(30s);
    ASSERT_TRUE(status.has_value()) << c.args[0];
    EXPECT_EQ(*status, c.status) << c.args[0];
    const std::string out = unixLineEnds(bot.stdoutBytes()), err = unixLineEnds(bot.stderrBytes());
    EXPECT_EQ(out.rfind(c.out, 0), 0u) << c.args[0] << ": " << out;
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.args[0] << ": " << err;
    if (c.err.empty()) {
      EXPECT_EQ(err, "");
    }
  }
  POINT now{};
  ASSERT_TRUE(GetCursorPos(&now));
  EXPECT_EQ(now.x, 400);
  EXPECT_EQ(now.y, 420);
  EXPECT_EQ(tilegame::testing::gameClicks(unixLineEnds(game.stdoutBytes())), 0u);
  ASSERT_TRUE(game.closeWindows(L"TilegameWindow"));
  EXPECT_EQ(game.waitFor(5s), std::optional<DWORD>(0));
}

TEST_F(WindowsPrograms, ABadOptionIsRefusedWithTheUsage) {
  Win32Child game(kTilegame, {"--at", "12"});
  auto status = game.waitFor(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 2u);
  EXPECT_NE(game.stderrBytes().find("usage: tilegame"), std::string::npos) << game.stderrBytes();
}

}  // namespace
