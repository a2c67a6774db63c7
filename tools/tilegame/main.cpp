// tilegame: an 8 x 8 tile-matching game in an X11 window at a fixed screen position, the game
// that zoo plays. Every event is logged to standard output (see core/event_log.h).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/board_file.h"
#include "core/event_log.h"
#include "core/game.h"
#include "core/options.h"
#include "render/board_renderer.h"
#include "x11/game_window.h"

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::uint64_t clockSeed() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) %
         1000000007u;
}

// SIGINT and SIGTERM become readable on a descriptor, so the loop waits on one poll().
int stopSignalFd() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  int fd = signalfd(-1, &set, SFD_CLOEXEC);
  if (fd < 0) sigprocmask(SIG_UNBLOCK, &set, nullptr);  // then the signals end us the usual way
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = tilegame::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "tilegame: %s\n%s", error.c_str(), tilegame::kUsage);
    return 2;
  }
  if (options->help) {
    std::fputs(tilegame::kUsage, stdout);
    return 0;
  }
  std::optional<tilegame::Grid> layout;
  if (!options->layoutFile.empty()) {
    layout = tilegame::readLayoutFile(options->layoutFile, error);
    if (!layout) {
      std::fprintf(stderr, "tilegame: %s\n", error.c_str());
      return 2;
    }
  }

  const std::uint64_t seed = options->seed.value_or(clockSeed());
  auto game = layout ? std::make_unique<tilegame::Game>(seed, *layout)
                     : std::make_unique<tilegame::Game>(seed);

  int signals = stopSignalFd();
  auto window =
      tilegame::GameWindow::open(options->x - tilegame::kMargin, options->y - tilegame::kMargin,
                                 tilegame::kWindowWidth, tilegame::kWindowHeight, error);
  if (!window) {
    std::fprintf(stderr, "tilegame: %s\n", error.c_str());
    return 1;
  }

  say("seed " + std::to_string(seed));
  if (layout) say("layout");
  if (game->dealtAtStart()) say("deal");

  tilegame::Image picture(tilegame::kWindowWidth, tilegame::kWindowHeight);
  auto redraw = [&] {
    tilegame::renderBoard(picture, game->grid(), game->selected(), game->score());
    window->show(picture);
  };
  redraw();
  say(tilegame::boardLine(game->grid()));

  for (;;) {
    while (auto event = window->nextEvent()) {
      using Kind = tilegame::WindowEvent::Kind;
      if (event->kind == Kind::RightPress) return 0;
      if (event->kind == Kind::Exposed) {
        window->show(picture);
        continue;
      }
      auto cell = tilegame::cellAt(event->x, event->y);
      if (!cell) continue;
      tilegame::ClickOutcome outcome = game->click(*cell);
      redraw();
      // The lines go out once the picture they describe is on the screen.
      for (const std::string& line : tilegame::clickLines(outcome)) say(line);
      if (outcome.boardChanged()) say(tilegame::boardLine(game->grid()));
    }
    pollfd fds[2] = {{window->connectionFd(), POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, signals >= 0 ? 2 : 1, -1) < 0) continue;
    if (signals >= 0 && (fds[1].revents & POLLIN)) return 0;
  }
}
