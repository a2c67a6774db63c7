// zoo against a real X server: a board window of the test's own on a private Xvfb display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>

#include "child_process.h"
#include "xvfb.h"

namespace zoo {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::XvfbDisplay;

// The board of the move finder's worked example, rows from the top.
const std::string kRows[8] = {"46526547", "62312154", "71274721", "26127147",
                              "24732562", "13165314", "77261227", "76521635"};

// Formats the board as zoo is expected to print it: each code followed by two spaces, one row per
// line. For example, "46526547" becomes "4  6  5  2  6  5  4  7  \n".
std::string printedBoard() {
  std::string text;
  for (const auto& row : kRows) {
    for (char c : row) text += std::string(1, c) + "  ";
    text += "\n";
  }
  return text;
}

TEST(ZooEndToEnd, FindsReadsAndClicksTheBoard) {
  XvfbDisplay display(800, 600);
  ASSERT_TRUE(display.ok());
  const int x = 123, y = 77;
  std::string codes;
  for (const auto& row : kRows) codes += row;
  // The board window gets its top-left corner and all 64 codes as one string. The test then
  // expects it to print "ready" and one line per press or release.
  ChildProcess window({ZOO_BOARD_WINDOW, std::to_string(x), std::to_string(y), codes},
                      {display.envEntry()});
  ASSERT_TRUE(window.waitForOutput("ready\n", 10s)) << window.stderrText();

  // WAYLAND_DISPLAY is emptied, so only the Xvfb display is offered to zoo.
  ChildProcess bot({ZOO_BINARY}, {display.envEntry(), "WAYLAND_DISPLAY="});
  const std::string move = "type:5 move(4,2) to down\n";
  ASSERT_TRUE(bot.waitForOutput(move, 10s)) << bot.stdoutText() << bot.stderrText();
  // Both clicks of the move land on the cell centres of (4, 2) and (4, 3).
  const std::string first = std::to_string(x + 34 * 4 + 15) + " " + std::to_string(y + 34 * 2 + 15);
  // The cell centre is found with a 34-pixel pitch and a 15-pixel offset. For column 4 and row 3
  // that is 123 + 151 = 274 and 77 + 117 = 194; the first point, row 2, is at y = 77 + 83 = 160.
  const std::string second =
      std::to_string(x + 34 * 4 + 15) + " " + std::to_string(y + 34 * 3 + 15);
  const std::string clicks =
      "press " + first + "\nrelease " + first + "\npress " + second + "\nrelease " + second + "\n";
  // The four events must arrive in this order within five seconds.
  ASSERT_TRUE(window.waitForOutput(clicks, 5s)) << window.stdoutText();

  bot.signal(SIGTERM);
  auto status = bot.waitFor(3s);
  ASSERT_TRUE(status.has_value()) << "zoo did not stop on SIGTERM";

  const std::string out = bot.stdoutText();
  // rfind from position 0 returns 0 only when the output starts with the header, the board and the
  // move; any other result fails.
  EXPECT_EQ(out.rfind("find zoo keeper\n" + printedBoard() + move, 0), 0u) << out;
  // Searching from position 1 finds a second header anywhere after the first.
  EXPECT_EQ(out.find("find zoo keeper", 1), std::string::npos) << "found more than once";
  // Every cycle prints the same board and the same move.
  std::string cycle = printedBoard() + move;
  std::string rest = out.substr(std::string("find zoo keeper\n").size());
  // Only whole cycles are compared. A partial cycle still being written when stdout was read is
  // left unchecked.
  while (rest.size() >= cycle.size()) {
    EXPECT_EQ(rest.substr(0, cycle.size()), cycle);
    rest = rest.substr(cycle.size());
  }
  // The board window saw only whole clicks at those two points.
  std::istringstream events(window.stdoutText());
  std::string line;
  std::getline(events, line);  // ready
  int n = 0;
  while (std::getline(events, line)) {
    // Events come in groups of four: n = 0 and 1 at the first point, 2 and 3 at the second, 4 and
    // 5 at the first again. For n = 6, n / 2 % 2 = 1 picks the second point, and n % 2 = 0 makes
    // it a press.
    const std::string point = n / 2 % 2 == 0 ? first : second;
    EXPECT_EQ(line, (n % 2 == 0 ? "press " : "release ") + point) << "event " << n;
    ++n;
  }
  // At least one whole move of four events must have been seen.
  EXPECT_GE(n, 4);
}

TEST(ZooEndToEnd, WithoutADisplayItSaysSoAndExitsOne) {
  // No X server of the test runs on :7999. zoo must exit with 1, print the fatal line on stdout
  // and name the display on stderr.
  ChildProcess bot({ZOO_BINARY}, {"DISPLAY=:7999", "WAYLAND_DISPLAY="});
  auto status = bot.waitFor(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(testsupport::exitCode(*status), 1);
  EXPECT_EQ(bot.stdoutText(), "Fatal Error: MFC initialization failed\n");
  EXPECT_NE(bot.stderrText().find(":7999"), std::string::npos) << bot.stderrText();
}

TEST(ZooEndToEnd, NoBoardMeansAScanEverySecondAndStopsOnSigint) {
  XvfbDisplay display(640, 480);
  ASSERT_TRUE(display.ok());
  ChildProcess bot({ZOO_BINARY}, {display.envEntry(), "WAYLAND_DISPLAY="});
  // With no board window, zoo is expected to report a failed scan. It must never print "find zoo
  // keeper", and it must end on SIGINT.
  ASSERT_TRUE(bot.waitForOutput("zoo keeper not found, scanning again\n", 10s)) << bot.stderrText();
  bot.signal(SIGINT);
  auto status = bot.waitFor(3s);
  ASSERT_TRUE(status.has_value()) << "zoo did not stop on SIGINT";
  EXPECT_EQ(bot.stdoutText().find("find zoo keeper"), std::string::npos);
}

TEST(ZooEndToEnd, AScreenFullOfSignaturesIsNotABoard) {
  XvfbDisplay display(640, 480);
  ASSERT_TRUE(display.ok());
  // This window fills the screen with the signature without a readable board. zoo is expected to
  // read every cell as 0, report "not ready" and click nothing.
  ChildProcess window({ZOO_BOARD_WINDOW, "--signature-everywhere"}, {display.envEntry()});
  ASSERT_TRUE(window.waitForOutput("ready\n", 10s)) << window.stderrText();
  ChildProcess bot({ZOO_BINARY}, {display.envEntry(), "WAYLAND_DISPLAY="});
  std::string zeros;
  for (int r = 0; r < 8; ++r) zeros += "0  0  0  0  0  0  0  0  \n";
  const std::string cycle = zeros + "not ready\n";
  // Two whole cycles must appear, so the empty board is read again rather than once.
  ASSERT_TRUE(bot.waitForOutput("find zoo keeper\n" + cycle + cycle, 10s)) << bot.stdoutText();
  bot.signal(SIGTERM);
  ASSERT_TRUE(bot.waitFor(3s).has_value());
  EXPECT_EQ(window.stdoutText(), "ready\n") << "no click on a board that is not ready";
}

TEST(ZooEndToEnd, TheXServerGoingAwayEndsTheBotWithAMessage) {
  // The display is held through a pointer so that it can be destroyed mid-test while zoo runs.
  auto display = std::make_unique<XvfbDisplay>(640, 480);
  ASSERT_TRUE(display->ok());
  std::string codes;
  for (const auto& row : kRows) codes += row;
  ChildProcess window({ZOO_BOARD_WINDOW, "50", "50", codes}, {display->envEntry()});
  ASSERT_TRUE(window.waitForOutput("ready\n", 10s));
  ChildProcess bot({ZOO_BINARY}, {display->envEntry(), "WAYLAND_DISPLAY="});
  ASSERT_TRUE(bot.waitForOutput("type:5", 10s)) << bot.stdoutText();
  display.reset();  // kills the X server
  auto status = bot.waitFor(5s);
  // Losing the server must end zoo with status 1 and a message on stderr.
  ASSERT_TRUE(status.has_value()) << "zoo kept running without its display";
  EXPECT_EQ(testsupport::exitCode(*status), 1);
  EXPECT_NE(bot.stderrText().find("lost the connection to the X display"), std::string::npos)
      << bot.stderrText();
}

}  // namespace
}  // namespace zoo
