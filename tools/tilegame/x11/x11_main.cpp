// tilegame: an 8 x 8 tile-matching game in an X11 window at a fixed screen position, the game
// that zoo plays. Every event is logged to standard output (see tools/tilegame/core/event_log.h).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/tilegame/render/board_renderer.h"
#include "tools/tilegame/session/game_session.h"
#include "tools/tilegame/x11/game_window.h"

namespace {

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
  int exitStatus = 0;
  auto session = tilegame::GameSession::fromCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), exitStatus);
  if (!session) return exitStatus;

  int signals = stopSignalFd();
  std::string error;
  const tilegame::Options& options = session->options();
  auto window =
      tilegame::GameWindow::open(options.x - tilegame::kMargin, options.y - tilegame::kMargin,
                                 tilegame::kWindowWidth, tilegame::kWindowHeight, error);
  if (!window) {
    std::fprintf(stderr, "tilegame: %s\n", error.c_str());
    return 1;
  }
  session->start([&](const tilegame::Image& picture) { window->show(picture); });

  for (;;) {
    while (auto event = window->nextEvent()) {
      using Kind = tilegame::WindowEvent::Kind;
      if (event->kind == Kind::RightPress) return 0;
      if (event->kind == Kind::Exposed)
        window->show(session->picture());
      else
        session->click(event->x, event->y);
    }
    pollfd fds[2] = {{window->connectionFd(), POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, signals >= 0 ? 2 : 1, -1) < 0) continue;
    if (signals >= 0 && (fds[1].revents & POLLIN)) return 0;
  }
}
