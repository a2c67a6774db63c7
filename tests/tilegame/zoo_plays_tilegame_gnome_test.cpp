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
  ChildProcess game({TILEGAME_BINARY, "--at", "61,43", "--seed", "7", "--board", layout},
                    session.env());
  ASSERT_TRUE(game.waitForOutput("board ", 10s)) << game.stderrText();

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

  tilegame::testing::waitForGameToTakeZoosClicks(bot.stdoutText(),
                                                 [&] { return game.stdoutText(); });
  game.signal(SIGTERM);
  auto status = game.waitFor(5s);
  ASSERT_TRUE(status.has_value()) << "the game did not stop on SIGTERM";
  EXPECT_EQ(testsupport::exitCode(*status), 0);

  // A move waits out the frames' lag here: about 25 moves in the 15 s, against about 50 on X11.
  tilegame::testing::expectZooPlayedWell(bot.stdoutText(), game.stdoutText(), {.minimumMoves = 15});
  std::remove(layout.c_str());
}

}  // namespace
}  // namespace tilegame
