// The time from a camera server coming back to the first frame on the screen, for the real
// Lumora with --reconnect on a private Xvfb: camserver is killed, started again a chosen time
// after the kill, and the screen is polled until the status over the last frame has gone. Each
// round gives the wait left in the backoff (from camserver listening again to the viewer's
// connect) and the time from that connect to the first frame drawn. Prints figures, asserts
// nothing; run inside a private network namespace (the fixed port 9046):
//   unshare -n sh -c 'ip link set lo up; exec build/bin/bench_lumora_reconnect [delays in s...]'
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "tools/camserver/test_pattern.h"
#include "x_windows.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testsupport::ChildProcess;

constexpr int kWidth = 160, kHeight = 120;
// The middle of the video area, where the status is drawn, on the test pattern's still bars.
constexpr int kX = 60, kY = 54, kW = 40, kH = 12;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// How far the middle of the video area is from the test pattern's bars there (0: the picture,
// no status over it).
double middleError(testsupport::XWindows& x, unsigned long window,
                   const camserver::BgrPicture& pattern) {
  const std::vector<std::uint32_t> pixels = x.pixels(window, kX, 25 + kY, kW, kH);
  if (pixels.size() != std::size_t(kW * kH)) return 255;
  double sum = 0;
  for (int y = 0; y < kH; ++y)
    for (int i = 0; i < kW; ++i) {
      const std::uint8_t* bgr = pattern.row(kY + y) + (kX + i) * 3;
      const std::uint32_t p = pixels[std::size_t(y * kW + i)];
      sum += std::abs(int(p & 0xFF) - bgr[0]) + std::abs(int(p >> 8 & 0xFF) - bgr[1]) +
             std::abs(int(p >> 16 & 0xFF) - bgr[2]);
    }
  return sum / (3.0 * kW * kH);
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

std::unique_ptr<ChildProcess> startCamserver(const std::string& folder) {
  auto server = std::make_unique<ChildProcess>(
      std::vector<std::string>{CAMSERVER_BINARY, "--no-files", "--codec", "raw", "--size",
                               "160x120", "--rate", "30"},
      std::vector<std::string>{}, folder);
  if (!server->waitForOutput("listening on", 10s)) return nullptr;
  return server;
}

// The tries after a loss at 0: after waits of 1, 2, 4 and 8 s, then every 10 s.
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
  if (delays.empty()) delays = {0.5, 0.9, 2.0, 2.9, 5.0, 6.9, 10.0, 14.9};

  testsupport::XvfbDisplay xvfb(640, 480);
  if (!xvfb.ok()) {
    std::fprintf(stderr, "no Xvfb\n");
    return 1;
  }
  char pattern[] = "/tmp/lumora-reconnect-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  const camserver::BgrPicture bars = camserver::testPattern(kWidth, kHeight, 0);

  std::unique_ptr<ChildProcess> server = startCamserver(folder);
  if (!server) {
    std::fprintf(stderr, "camserver did not start\n");
    return 1;
  }
  ChildProcess viewer({LUMORA_BINARY, "--reconnect"}, {xvfb.envEntry(), "LANG=C.UTF-8"}, folder);
  testsupport::XWindows x(xvfb.name());
  const auto window = x.waitForWindow("遠端影像: 127.0.0.1", 20s);
  if (!window || !pollUntil([&] { return middleError(x, *window, bars) < 1.0; }, 20000ms)) {
    std::fprintf(stderr, "no picture: %s\n", viewer.stderrText().c_str());
    return 1;
  }

  std::printf(
      "restart after loss (s) | next try (s) | listening to connect (ms) | "
      "connect to first frame (ms) | listening to first frame (ms)\n");
  for (double delay : delays) {
    server->signal(SIGKILL);
    server->waitFor(5s);
    const auto lost = Clock::now();
    server.reset();
    // The status comes over the last frame once the loss is seen.
    if (!pollUntil([&] { return middleError(x, *window, bars) > 30.0; }, 5000ms)) {
      std::fprintf(stderr, "no status after the kill\n");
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
              server->stdoutText().find("viewer connected") != std::string::npos)
            connected = Clock::now();
          return middleError(x, *window, bars) < 1.0;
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
  viewer.signal(SIGTERM);
  viewer.waitFor(5s);
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
