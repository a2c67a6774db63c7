// zoo against the running tile game on a private Xvfb display.
//  - BM_PlayCycleOwnWork: one whole play cycle of the bot (read the board, print it, find the
//    move, click it) with the pauses taken out; after a move the settle's reads then follow one
//    another without a pause, up to the bound's number of them.
//  - BM_FindBoardLast: the board search when the board lies where it is found last (signature
//    top-left pixel at 499, 399: the game at --at 500,400), with the display already open.
//  - BM_ZooStartToFound: the real zoo program, from its start to its "find zoo keeper" line.
//  - BM_ClickToRedraw: from the last click of a move to the first read that shows the game's
//    new board (the board read without pause, again and again), and how long after that the
//    board still changed (watched for 300 ms): what the settle interval and bound are chosen by.
//  - BM_ZooPlaysTheGame/0 and /1: a real zoo against a fresh game on a display of its own for
//    30 s, counted from the game's log: swaps kept per minute and the share of swaps the game
//    rejected. /0 is the zoo named by $ZOO_BEFORE (an earlier build, for comparison; skipped
//    when unset), /1 this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "xvfb.h"
#include "zoo/core/board_search.h"
#include "zoo/core/move_finder.h"
#include "zoo/core/play_cycle.h"
#include "zoo/core/tiles.h"
#include "zoo/platform/x11/x11_screen.h"

extern char** environ;

namespace {

constexpr zoo::Origin kOrigin = {500, 400};
zoo::X11Screen* screen = nullptr;

// The cycle's pause taken out.
class NoPause final : public zoo::Pause {
 public:
  bool sleep(int) override { return true; }
};

void BM_PlayCycleOwnWork(benchmark::State& state) {
  NoPause noPause;
  std::ostringstream out;
  zoo::MoveResult move;
  zoo::CycleState cycle;
  long moves = 0;
  for (auto _ : state) {
    zoo::playCycle(*screen, noPause, out, kOrigin, move, cycle);
    moves += move.movX >= 0;
    out.str({});
  }
  state.counters["moves_per_cycle"] = double(moves) / double(state.iterations());
}
BENCHMARK(BM_PlayCycleOwnWork)->Unit(benchmark::kMicrosecond);

void BM_FindBoardLast(benchmark::State& state) {
  std::ostringstream out;
  for (auto _ : state) {
    auto origin = zoo::findBoard(*screen, out);
    if (!origin || origin->x != kOrigin.x || origin->y != kOrigin.y) {
      state.SkipWithError("the board was not found at 500,400");
      break;
    }
  }
}
BENCHMARK(BM_FindBoardLast)->Unit(benchmark::kMillisecond);

void BM_ClickToRedraw(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> firstChange, lastChange;
  long movesChangedTwice = 0, neverChanged = 0;
  for (auto _ : state) {
    zoo::readBoard(*screen, kOrigin.x, kOrigin.y);
    zoo::MoveResult m;
    zoo::findMove(m.movX, m.movY, m.turn, m.type);
    if (m.movX < 0) {
      state.SkipWithError("the game shows no move");
      break;
    }
    const zoo::Board before = zoo::board;
    zoo::clickCell(*screen, kOrigin, m.movX, m.movY);
    if (m.turn == zoo::kTurnRight) zoo::clickCell(*screen, kOrigin, m.movX + 1, m.movY);
    if (m.turn == zoo::kTurnDown) zoo::clickCell(*screen, kOrigin, m.movX, m.movY + 1);
    const auto clicked = Clock::now();
    zoo::Board shown = before;
    std::optional<Clock::duration> first, last;
    int changes = 0;
    while (Clock::now() - clicked < std::chrono::milliseconds(300)) {
      zoo::readBoard(*screen, kOrigin.x, kOrigin.y);
      if (zoo::board == shown) continue;
      shown = zoo::board;
      last = Clock::now() - clicked;
      if (!first) first = last;
      ++changes;
    }
    if (!first) {
      ++neverChanged;
      state.SetIterationTime(0.3);
      continue;
    }
    movesChangedTwice += changes > 1;
    firstChange.push_back(std::chrono::duration<double, std::milli>(*first).count());
    lastChange.push_back(std::chrono::duration<double, std::milli>(*last).count());
    state.SetIterationTime(std::chrono::duration<double>(*first).count());
  }
  auto percentile = [](std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
  };
  state.counters["first_ms_p50"] = percentile(firstChange, 0.5);
  state.counters["first_ms_p99"] = percentile(firstChange, 0.99);
  state.counters["first_ms_max"] = percentile(firstChange, 1.0);
  state.counters["last_ms_max"] = percentile(lastChange, 1.0);
  state.counters["changed_twice"] = double(movesChangedTwice);
  state.counters["unchanged"] = double(neverChanged);
}
BENCHMARK(BM_ClickToRedraw)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_ZooPlaysTheGame(benchmark::State& state) {
  const char* before = std::getenv("ZOO_BEFORE");
  const std::string zooBinary = state.range(0) == 0 ? (before ? before : "") : ZOO_BINARY;
  if (zooBinary.empty()) {
    state.SkipWithError("set ZOO_BEFORE to the zoo to compare with");
    return;
  }
  constexpr auto kPlay = std::chrono::seconds(30);
  long kept = 0, rejected = 0, specials = 0, cycles = 0;
  for (auto _ : state) {
    testsupport::XvfbDisplay display(800, 600);
    testsupport::ChildProcess game({TILEGAME_BINARY, "--at", "61,43", "--seed", "7"},
                                   {display.envEntry()});
    if (!display.ok() || !game.waitForOutput("board ", std::chrono::seconds(10))) {
      state.SkipWithError("the game did not start");
      return;
    }
    testsupport::ChildProcess bot({zooBinary}, {display.envEntry()});
    if (!bot.waitForOutput("find zoo keeper\n", std::chrono::seconds(10))) {
      state.SkipWithError("zoo did not find the board");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kPlay);
    bot.signal(SIGTERM);
    bot.waitFor(std::chrono::seconds(5));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last clicks arrive
    std::istringstream log(game.stdoutText());
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("swap ", 0) == 0)
        ++(line.find(" kept") != std::string::npos ? kept : rejected);
      if (line.rfind("special ", 0) == 0) ++specials;
    }
    std::istringstream zooLog(bot.stdoutText());
    for (std::string line; std::getline(zooLog, line);)
      cycles += line.rfind("type:", 0) == 0 || line == "not find" || line == "not ready";
    game.signal(SIGTERM);
    game.waitFor(std::chrono::seconds(5));
  }
  const double minutes =
      double(state.iterations()) * std::chrono::duration<double>(kPlay).count() / 60;
  state.counters["swaps_kept_per_min"] = double(kept) / minutes;
  state.counters["rejected_share_pct"] =
      kept + rejected ? 100.0 * double(rejected) / double(kept + rejected) : 0.0;
  state.counters["swaps_rejected"] = double(rejected);
  state.counters["swaps_kept"] = double(kept);
  state.counters["specials_per_min"] = double(specials) / minutes;
  state.counters["cycles_per_min"] = double(cycles) / minutes;
}
BENCHMARK(BM_ZooPlaysTheGame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Starts zoo with its standard output on a pipe and times the arrival of its first line.
void BM_ZooStartToFound(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(ZOO_BINARY), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, ZOO_BINARY, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      state.SkipWithError("cannot start zoo");
      break;
    }
    std::string text;
    char buffer[256];
    pollfd p{fds[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, std::size_t(n));
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    if (text.rfind("find zoo keeper\n", 0) != 0) {
      state.SkipWithError(("zoo said: " + text).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}
BENCHMARK(BM_ZooStartToFound)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  testsupport::XvfbDisplay display(1024, 768);
  if (!display.ok()) {
    std::cerr << "cannot start Xvfb\n";
    return 1;
  }
  testsupport::ChildProcess game({TILEGAME_BINARY, "--at", "500,400", "--seed", "1"},
                                 {display.envEntry()});
  if (!game.waitForOutput("board ", std::chrono::seconds(10))) {
    std::cerr << "the game did not start: " << game.stderrText() << "\n";
    return 1;
  }
  setenv("DISPLAY", display.name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");  // zoo picks the X11 screen
  std::string error;
  auto x11 = zoo::X11Screen::open(error);
  if (!x11) {
    std::cerr << error << "\n";
    return 1;
  }
  screen = x11.get();
  std::cout << "X display " << display.name() << ", shared memory "
            << (x11->usesSharedMemory() ? "yes" : "no") << ", game at --at 500,400\n";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
