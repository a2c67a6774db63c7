// tilegame on Windows: the same game, options and event lines as the X11 program, in a Win32
// window. Right click, closing the window, Ctrl+C, Ctrl+Break or closing the console end it.
#include <windows.h>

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
#include "win32/game_window.h"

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

BOOL WINAPI onConsoleControl(DWORD type) {
  tilegame::GameWindow::stopFromAnyThread();
  // For a closing console the system ends the process when this returns: main gets there first.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    Sleep(INFINITE);
  return TRUE;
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

  SetConsoleCtrlHandler(onConsoleControl, TRUE);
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

  while (auto event = window->waitEvent()) {
    if (event->kind == tilegame::WindowEvent::Kind::RightPress) break;
    auto cell = tilegame::cellAt(event->x, event->y);
    if (!cell) continue;
    tilegame::ClickOutcome outcome = game->click(*cell);
    redraw();
    // The lines go out once the picture they describe has been drawn.
    for (const std::string& line : tilegame::clickLines(outcome)) say(line);
    if (outcome.boardChanged()) say(tilegame::boardLine(game->grid()));
  }
  return 0;
}
