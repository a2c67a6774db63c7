// tilegame on Windows: the same game, options and event lines as the X11 program, in a Win32
// window. Right click, closing the window, Ctrl+C, Ctrl+Break or closing the console end it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/tilegame/render/board_renderer.h"
#include "tools/tilegame/session/game_session.h"
#include "tools/tilegame/win32/game_window.h"

namespace {

BOOL WINAPI onConsoleControl(DWORD type) {
  tilegame::GameWindow::stopFromAnyThread();
  // For a closing console the system ends the process when this returns: main gets there first.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    Sleep(INFINITE);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  int exitStatus = 0;
  auto session = tilegame::GameSession::fromCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), exitStatus);
  if (!session) return exitStatus;

  SetConsoleCtrlHandler(onConsoleControl, TRUE);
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

  while (auto event = window->waitEvent()) {
    if (event->kind == tilegame::WindowEvent::Kind::RightPress) break;
    session->click(event->x, event->y);
  }
  return 0;
}
