// zoo playing the game on a headless GNOME session of the test's own: the game an X11 program
// under Xwayland, zoo on the desktop portal's screen (the set it picks in a Wayland session),
// the portal's sharing dialog answered on the screen as a person would. Both logs are checked
// as on X11 (play_logs.h).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "child_process.h"
#include "game_for_zoo.h"
#include "gnome_session.h"
#include "mutter_desktop.h"
#include "play_logs.h"
#include "portal_dialog.h"

namespace tilegame {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

TEST(ZooPlaysTilegameOnGnome, EveryMoveOnTheShownBoardIsKeptAndSpecialsAreUsed) {
  testsupport::GnomeSession session({.portal = true});
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  testsupport::MutterDesktop desktop(session.busAddress(), session.runtimeDir() + "/pipewire-0");
  ASSERT_TRUE(desktop.ok()) << desktop.error();

  const std::string layout = tilegame::testing::writeFiveMakerLayout();
  auto game = tilegame::testing::startGameForZoo(layout, session.env());
  ASSERT_TRUE(game->waitForOutput("board ", 10s)) << game->stderrText();

  ChildProcess bot({ZOO_BINARY}, session.env());
  std::string error;
  ASSERT_TRUE(
      testsupport::answerPortalDialog(desktop, testsupport::DialogAnswer::kShare, 20s, error))
      << error << "\n"
      << bot.stderrText() << session.logs();
  // A bounded game, as on X11: about 70 cycles of zoo.
  std::this_thread::sleep_for(15s);
  bot.signal(SIGTERM);
  auto botStatus = bot.waitFor(5s);
  ASSERT_TRUE(botStatus.has_value()) << "zoo did not stop";
  EXPECT_EQ(testsupport::exitCode(*botStatus), 128 + SIGTERM) << "as on X11";
  EXPECT_EQ(bot.stderrText(), "");

  ASSERT_NO_FATAL_FAILURE(tilegame::testing::stopGameAfterZoo(*game, bot));

  // A move waits out the frames' lag here: about 25 moves in the 15 s, against about 50 on X11.
  tilegame::testing::expectZooPlayedWell(bot.stdoutText(), game->stdoutText(),
                                         {.minimumMoves = 15});
  std::remove(layout.c_str());
}

}  // namespace
}  // namespace tilegame
