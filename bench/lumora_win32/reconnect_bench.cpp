// The time from a camera server coming back to the first frame on the screen, for Lumora.exe
// with --reconnect, as the Linux benchmark bench/lumora/reconnect_bench.cpp measures it: the
// Linux camserver is ended, started again a chosen time after, and the screen is polled until
// the status over the last frame has gone. Prints figures, asserts nothing. Run under Wine on a
// private X server, in a private network namespace (the fixed port 9046), from build-windows
// (one line):
//   unshare -n sh -c 'ip link set lo up; WINE_RUN_XVFB=1024x768 exec ../cmake/wine-run.sh
//   bin/bench_lumora_reconnect_wine.exe [delays in s...]'
#include <winsock2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lumora_exe_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using lumora::testing::LinuxCamserver;

constexpr int kWidth = 160, kHeight = 120;
// The middle of the video area, where the status is drawn, on the test pattern's still bars.
constexpr int kX = 60, kY = 54, kW = 40, kH = 12;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double middleError(HWND window) {
  return lumora::testing::bestRegionMatch(
      lumora::testing::clientPixels(window, kX, 25 + kY, kW, kH), kX, kY, kW, kH, kWidth, kHeight,
      1);
}

template <typename Condition>
bool pollUntil(Condition condition, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

std::unique_ptr<LinuxCamserver> startCamserver(const lumora::testing::WorkFolder& folder) {
  auto server = std::make_unique<LinuxCamserver>(
      LINUX_CAMSERVER, folder.unix(),
      std::vector<std::string>{"--no-files", "--codec", "raw", "--size", "160x120", "--rate",
                               "30"});
  if (!server->started() || !server->waitForOutput("listening on 9046", 15s)) return nullptr;
  return server;
}

double nextTryAfter(double sinceLoss) {
  double at = 0;
  for (double wait : {1.0, 2.0, 4.0, 8.0}) {
    at += wait;
    if (at >= sinceLoss) return at;
  }
  while (at < sinceLoss) at += 10;
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> delays;
  for (int i = 1; i < argc; ++i) delays.push_back(std::atof(argv[i]));
  if (delays.empty()) delays = {0.5, 2.0, 5.0, 10.0};

  lumora::testing::WorkFolder folder;
  std::unique_ptr<LinuxCamserver> server = startCamserver(folder);
  if (!server) {
    std::fprintf(stderr, "camserver did not start\n");
    return 1;
  }
  lumora::testing::LumoraApp app(lumora::testing::lumoraExe(), folder.windows(), {L"--reconnect"});
  HWND window = app.waitForWindow(lumora::testing::kTitle, 30s);
  if (!window || !pollUntil([&] { return middleError(window) < 1.0; }, 20000ms)) {
    std::fprintf(stderr, "no picture\n");
    return 1;
  }

  std::printf(
      "restart after loss (s) | next try (s) | listening to connect (ms) | "
      "connect to first frame (ms) | listening to first frame (ms)\n");
  for (double delay : delays) {
    server->stop();
    const auto lost = Clock::now();
    server.reset();
    if (!pollUntil([&] { return middleError(window) > 30.0; }, 5000ms)) {
      std::fprintf(stderr, "no status after the stop\n");
      return 1;
    }
    std::this_thread::sleep_until(
        lost + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)));
    server = startCamserver(folder);
    const auto listening = Clock::now();
    if (!server) {
      std::fprintf(stderr, "camserver did not start again\n");
      return 1;
    }
    Clock::time_point connected{};
    const bool shown = pollUntil(
        [&] {
          if (connected == Clock::time_point{} &&
              server->output().find("viewer connected") != std::string::npos)
            connected = Clock::now();
          return middleError(window) < 1.0;
        },
        30000ms);
    const auto frame = Clock::now();
    if (!shown || connected == Clock::time_point{}) {
      std::fprintf(stderr, "no frame after the restart at %.1f s\n", delay);
      return 1;
    }
    std::printf("%22.2f | %12.0f | %25.0f | %27.0f | %28.0f\n", seconds(listening - lost),
                nextTryAfter(seconds(listening - lost)), 1000 * seconds(connected - listening),
                1000 * seconds(frame - connected), 1000 * seconds(frame - listening));
    std::fflush(stdout);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  app.waitFor(10s);
  server.reset();
  return 0;
}
