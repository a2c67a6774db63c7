// The tile game that zoo plays in the play tests on X11 and on GNOME: both programs' logs are then
// checked (play_logs.h).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "play_logs.h"

namespace tilegame::testing {

// The game on the board of `layout` (it makes five-tile specials), at (61, 43) with seed 7, in
// the environment `env`; the caller waits for its first "board " line.
inline std::unique_ptr<testsupport::ChildProcess> startGameForZoo(const std::string& layout,
                                                                  std::vector<std::string> env) {
  return std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{TILEGAME_BINARY, "--at", "61,43", "--seed", "7", "--board", layout},
      std::move(env));
}

// Once zoo has stopped: the game takes in zoo's last clicks, then ends on SIGTERM with status 0.
inline void stopGameAfterZoo(testsupport::ChildProcess& game,
                             const testsupport::ChildProcess& bot) {
  waitForGameToTakeZoosClicks(bot.stdoutText(), [&] { return game.stdoutText(); });
  game.signal(SIGTERM);
  auto status = game.waitFor(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value()) << "the game did not stop on SIGTERM";
  EXPECT_EQ(testsupport::exitCode(*status), 0);
}

}  // namespace tilegame::testing
