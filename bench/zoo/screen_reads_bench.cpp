// Cost of the bot's screen reads on a private Xvfb display: the whole board search with no board
// present and one board read, each served from one copy of its area, beside the naive form that
// asks the X server for every pixel.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "xvfb.h"
#include "zoo/core/board_search.h"
#include "zoo/core/tiles.h"
#include "zoo/platform/x11/x11_screen.h"

namespace {

zoo::X11Screen* screen = nullptr;

// Forwards everything but the batch hints, so that every read is its own X request.
class NaiveScreen final : public zoo::Screen {
 public:
  explicit NaiveScreen(zoo::Screen& inner) : inner_(inner) {}
  zoo::Color getPixel(int x, int y) override { return inner_.getPixel(x, y); }
  std::optional<PointerReading> pointer() override { return inner_.pointer(); }
  int readLagMs() const override { return inner_.readLagMs(); }
  void setCursorPos(int x, int y) override { inner_.setCursorPos(x, y); }
  void leftButtonDown() override {}
  void leftButtonUp() override {}

 private:
  zoo::Screen& inner_;
};

void BM_BoardSearchWholeAreaNoBoard(benchmark::State& state) {
  std::ostringstream out;
  for (auto _ : state) benchmark::DoNotOptimize(zoo::findBoard(*screen, out));
}
BENCHMARK(BM_BoardSearchWholeAreaNoBoard)->Unit(benchmark::kMillisecond);

void BM_ReadBoardAllCellsUnrecognised(benchmark::State& state) {
  for (auto _ : state) {
    zoo::readBoard(*screen, 100, 100);  // 576 reads: the most a board read costs
    benchmark::DoNotOptimize(zoo::board);
  }
}
BENCHMARK(BM_ReadBoardAllCellsUnrecognised)->Unit(benchmark::kMicrosecond);

void BM_NaiveOnePixel(benchmark::State& state) {
  NaiveScreen naive(*screen);
  for (auto _ : state) benchmark::DoNotOptimize(naive.getPixel(250, 200));
}
BENCHMARK(BM_NaiveOnePixel)->Unit(benchmark::kMicrosecond);

void BM_NaiveReadBoardAllCellsUnrecognised(benchmark::State& state) {
  NaiveScreen naive(*screen);
  for (auto _ : state) zoo::readBoard(naive, 100, 100);
}
BENCHMARK(BM_NaiveReadBoardAllCellsUnrecognised)->Unit(benchmark::kMillisecond);

// One column of the naive search (400 positions, 1600 requests); the whole search is 500 of them.
void BM_NaiveSearchOneColumn(benchmark::State& state) {
  NaiveScreen naive(*screen);
  for (auto _ : state)
    for (int j = 0; j < zoo::kSearchRows; ++j) zoo::samplePixels(naive, 0, j);
}
BENCHMARK(BM_NaiveSearchOneColumn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  testsupport::XvfbDisplay display(1280, 1024);
  if (!display.ok()) {
    std::cerr << "cannot start Xvfb\n";
    return 1;
  }
  setenv("DISPLAY", display.name().c_str(), 1);
  std::string error;
  auto x11 = zoo::X11Screen::open(error);
  if (!x11) {
    std::cerr << error << "\n";
    return 1;
  }
  screen = x11.get();
  std::cout << "X display " << display.name() << ", shared memory "
            << (x11->usesSharedMemory() ? "yes" : "no") << "\n";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
