// Cost of the bot's screen reads through GDI (run under Wine on a private X server, or on
// Windows): the whole board search with no board present and one board read, each served from
// one BitBlt copy of its area, beside the same through one GetPixel per probe.
// Usage: bench_zoo_gdi_reads [REPEATS]   (Google Benchmark is not part of the cross build, so
// the timing is done here: each figure is the median of REPEATS runs.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "zoo/core/board_search.h"
#include "zoo/core/tiles.h"
#include "zoo/platform/win32/gdi_screen.h"

namespace {

// Forwards everything but the batch hints, so that every read is its own GetPixel.
class GetPixelPerProbe final : public zoo::Screen {
 public:
  explicit GetPixelPerProbe(zoo::Screen& inner) : inner_(inner) {}
  zoo::Color getPixel(int x, int y) override { return inner_.getPixel(x, y); }
  std::optional<PointerReading> pointer() override { return inner_.pointer(); }
  int readLagMs() const override { return inner_.readLagMs(); }
  void setCursorPos(int x, int y) override { inner_.setCursorPos(x, y); }
  void leftButtonDown() override {}
  void leftButtonUp() override {}

 private:
  zoo::Screen& inner_;
};

double medianMs(int repeats, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::string error;
  auto screen = zoo::GdiScreen::open(error);
  if (!screen) {
    std::fprintf(stderr, "bench_zoo_gdi_reads: %s\n", error.c_str());
    return 1;
  }
  GetPixelPerProbe perProbe(*screen);
  std::ostringstream out;

  const double search = medianMs(repeats, [&] { (void)zoo::findBoard(*screen, out); });
  const double read = medianMs(repeats, [&] { zoo::readBoard(*screen, 100, 100); });
  const zoo::ScreenRect searchArea{0, 0, zoo::kSearchColumns + 1, zoo::kSearchRows + 1};
  const double searchCopy = medianMs(repeats, [&] { zoo::ScreenBatch batch(*screen, searchArea); });
  const double metrics = medianMs(repeats, [&] { (void)GetSystemMetrics(SM_CXVIRTUALSCREEN); });
  const double pixel = medianMs(repeats * 10, [&] { (void)perProbe.getPixel(250, 200); });
  const double readPerProbe = medianMs(repeats, [&] { zoo::readBoard(perProbe, 100, 100); });
  // One column of the search (400 positions, 1600 reads); the whole search is 500 of them.
  const double column = medianMs(std::max(1, repeats / 4), [&] {
    for (int j = 0; j < zoo::kSearchRows; ++j) zoo::samplePixels(perProbe, 0, j);
  });

  std::printf("median of %d runs, milliseconds\n", repeats);
  std::printf("%-52s %12s %14s\n", "", "BitBlt batch", "GetPixel/probe");
  std::printf("%-52s %12.3f %14.1f\n", "whole board search, no board (800000 reads)", search,
              column * zoo::kSearchColumns);
  std::printf("%-52s %12.3f %14.3f\n", "board read, every cell unrecognised (576 reads)", read,
              readPerProbe);
  std::printf("%-52s %12.3f\n", "the search's copy alone (501 x 401 BitBlt)", searchCopy);
  std::printf("%-52s %12.4f\n", "one GetSystemMetrics", metrics);
  std::printf("%-52s %12s %14.3f\n", "one column of the search (1600 reads)", "", column);
  std::printf("%-52s %12s %14.4f\n", "one GetPixel", "", pixel);
  std::printf("(the whole search by GetPixel is one column measured, times %d)\n",
              zoo::kSearchColumns);
  return 0;
}
