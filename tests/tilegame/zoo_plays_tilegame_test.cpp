// zoo playing the game on a private X server: both real programs, both logs compared
// (play_logs.h says how).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "child_process.h"
#include "game_for_zoo.h"
#include "openbox_session.h"
#include "play_logs.h"
#include "xvfb.h"

namespace tilegame {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::XvfbDisplay;

// The game and the bot on a bare X server (false) and under a window manager (true).
class ZooPlaysTilegame : public ::testing::TestWithParam<bool> {};

TEST_P(ZooPlaysTilegame, EveryMoveOnTheShownBoardIsKeptAndSpecialsAreUsed) {
  XvfbDisplay display(800, 600);
  ASSERT_TRUE(display.ok());
  std::unique_ptr<testsupport::OpenboxSession> openbox;
  if (GetParam()) {
    openbox = std::make_unique<testsupport::OpenboxSession>(display.name());
    ASSERT_TRUE(openbox->ok()) << openbox->stderrText();
  }
  const std::string layout = tilegame::testing::writeFiveMakerLayout();
  auto game = tilegame::testing::startGameForZoo(layout, {display.envEntry()});
  ASSERT_TRUE(game->waitForOutput("board ", 10s)) << game->stderrText();

  ChildProcess bot({ZOO_BINARY}, {display.envEntry(), "WAYLAND_DISPLAY="});
  // A bounded game: about 70 cycles of zoo.
  std::this_thread::sleep_for(15s);
  bot.signal(SIGTERM);
  ASSERT_TRUE(bot.waitFor(5s).has_value()) << "zoo did not stop";

  ASSERT_NO_FATAL_FAILURE(tilegame::testing::stopGameAfterZoo(*game, bot));

  tilegame::testing::expectZooPlayedWell(bot.stdoutText(), game->stdoutText());
  std::remove(layout.c_str());
}

INSTANTIATE_TEST_SUITE_P(Desktops, ZooPlaysTilegame, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Openbox" : "BareX";
                         });

}  // namespace
}  // namespace tilegame
