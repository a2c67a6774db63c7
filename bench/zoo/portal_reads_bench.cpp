// The Wayland set's screen on a headless GNOME session of its own, beside the X11 set's screen
// on a private Xvfb display in the same run:
//  - BM_<set>_SearchAreaOneBatch: one batch over the search area, every pixel of it read once.
//  - BM_<set>_BoardSearchWholeAreaNoBoard: the whole board search with no board on the screen.
//  - BM_<set>_ReadBoardAllCellsUnrecognised: one board read of 576 probes.
//  - BM_Portal_ClickToFirstFrameShowingIt: from a click on the tile game (under Xwayland) to the
//    first read of the portal's stream that shows the game's answer (the selection drawn or
//    taken away), manual time; a click every 300 ms.
// The portal's sharing dialog is answered on the screen through mutter's own remote desktop.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "gnome_session.h"
#include "mutter_desktop.h"
#include "portal_dialog.h"
#include "xvfb.h"
#include "zoo/core/board_search.h"
#include "zoo/core/tiles.h"
#include "zoo/platform/portal/portal_screen.h"
#include "zoo/platform/x11/x11_screen.h"

namespace {

using namespace std::chrono_literals;

zoo::PortalScreen* portal = nullptr;
zoo::X11Screen* x11 = nullptr;

// The game lies outside the search area, so that the search finds nothing, and below the
// dialog, which it would cover.
constexpr int kGameX = 600, kGameY = 560;  // below the sharing dialog

void searchAreaOneBatch(benchmark::State& state, zoo::Screen* screen) {
  const zoo::ScreenRect area{0, 0, zoo::kSearchColumns + 1, zoo::kSearchRows + 1};
  for (auto _ : state) {
    zoo::ScreenBatch batch(*screen, area);
    zoo::Color sum = 0;
    for (int x = 0; x < area.width; ++x)
      for (int y = 0; y < area.height; ++y) sum += screen->getPixel(x, y);
    benchmark::DoNotOptimize(sum);
  }
}

void boardSearchNoBoard(benchmark::State& state, zoo::Screen* screen) {
  std::ostringstream out;
  for (auto _ : state) benchmark::DoNotOptimize(zoo::findBoard(*screen, out));
}

void readBoardUnrecognised(benchmark::State& state, zoo::Screen* screen) {
  for (auto _ : state) {
    zoo::readBoard(*screen, 100, 100);  // the desktop's background: 576 reads
    benchmark::DoNotOptimize(zoo::board);
  }
}

// Whether any pixel of the game's first cell differs between two frames' reads.
std::vector<zoo::Color> firstCell() {
  std::vector<zoo::Color> pixels;
  zoo::ScreenBatch batch(*portal, zoo::ScreenRect{kGameX, kGameY, 34, 34});
  for (int y = kGameY; y < kGameY + 34; ++y)
    for (int x = kGameX; x < kGameX + 34; ++x) pixels.push_back(portal->getPixel(x, y));
  return pixels;
}

void BM_Portal_ClickToFirstFrameShowingIt(benchmark::State& state) {
  for (auto _ : state) {
    std::this_thread::sleep_for(300ms);
    const std::vector<zoo::Color> before = firstCell();
    const auto start = std::chrono::steady_clock::now();
    portal->setCursorPos(kGameX + 15, kGameY + 15);
    portal->leftButtonDown();
    portal->leftButtonUp();
    // Read as zoo does after a move: again on every new frame, at least every 10 ms (the reads
    // also let the set nudge mutter for a frame it held back).
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - start < 2s) {
      const std::uint64_t seen = portal->frameCount();
      shown = firstCell() != before;
      if (!shown) portal->waitForFrameAfter(seen, 10ms);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    if (!shown) {
      state.SkipWithError("no frame showed the click within 2 s");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::GnomeSession session({.portal = true});
  if (!session.ok()) {
    std::cerr << session.reason() << "\n" << session.logs();
    return 1;
  }
  testsupport::MutterDesktop desktop(session.busAddress(), session.runtimeDir() + "/pipewire-0");
  if (!desktop.ok()) {
    std::cerr << desktop.error() << "\n";
    return 1;
  }
  testsupport::ChildProcess game(
      {TILEGAME_BINARY, "--at", std::to_string(kGameX) + "," + std::to_string(kGameY)},
      session.env());
  if (!game.waitForOutput("board ", 10s)) {
    std::cerr << "the tile game did not start: " << game.stderrText();
    return 1;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().c_str(), 1);
  setenv("XDG_STATE_HOME", (session.runtimeDir() + "/home/.local/state").c_str(), 1);
  std::string error;
  auto opening = std::async(std::launch::async, [&] { return zoo::PortalScreen::open(error); });
  std::string answerError;
  if (!testsupport::answerPortalDialog(desktop, testsupport::DialogAnswer::kShare, 20s,
                                       answerError))
    std::cerr << answerError << "\n";
  auto portalScreen = opening.get();
  if (!portalScreen) {
    std::cerr << error << "\n";
    return 1;
  }
  portal = portalScreen.get();

  testsupport::XvfbDisplay display(1024, 768);
  if (!display.ok()) {
    std::cerr << "cannot start Xvfb\n";
    return 1;
  }
  setenv("DISPLAY", display.name().c_str(), 1);
  auto x11Screen = zoo::X11Screen::open(error);
  if (!x11Screen) {
    std::cerr << error << "\n";
    return 1;
  }
  x11 = x11Screen.get();
  std::cout << "portal stream " << portal->width() << "x" << portal->height() << "; X display "
            << display.name() << " (Xvfb), shared memory "
            << (x11->usesSharedMemory() ? "yes" : "no") << "\n";

  for (auto [name, screen] : {std::pair{"Portal", static_cast<zoo::Screen*>(portal)},
                              std::pair{"X11", static_cast<zoo::Screen*>(x11)}}) {
    const std::string prefix = std::string("BM_") + name + "_";
    benchmark::RegisterBenchmark((prefix + "SearchAreaOneBatch").c_str(), searchAreaOneBatch,
                                 screen)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "BoardSearchWholeAreaNoBoard").c_str(),
                                 boardSearchNoBoard, screen)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "ReadBoardAllCellsUnrecognised").c_str(),
                                 readBoardUnrecognised, screen)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_Portal_ClickToFirstFrameShowingIt",
                               BM_Portal_ClickToFirstFrameShowingIt)
      ->UseManualTime()
      ->Iterations(40)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
