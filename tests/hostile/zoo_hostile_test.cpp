// The real zoo against hostile screens on a private X display: a screen covered with the board
// signature, and an X server that goes away while the bot runs. The bot must neither click
// into nonsense nor hang or spin: it says what happened and exits.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "child_process.h"
#include "x_helpers.h"
#include "xvfb.h"

namespace zoo {
namespace {

using namespace testsupport;

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::exitCode;

struct ScreenRow {
  const char* name;
  bool signatureEverywhere;
  std::string shownWhileRunning;  // a line the bot prints while it runs on this screen
};

void PrintTo(const ScreenRow& row, std::ostream* os) {
  *os << row.name;
}

class ZooOnHostileScreen : public ::testing::TestWithParam<ScreenRow> {};

TEST_P(ZooOnHostileScreen, ClicksNothingAndExitsWhenTheXServerGoes) {
  const ScreenRow& row = GetParam();
  auto xvfb = std::make_unique<testsupport::XvfbDisplay>(640, 480);
  ASSERT_TRUE(xvfb->ok());
  if (row.signatureEverywhere) {
    ASSERT_TRUE(coverWithSignature(xvfb->name()));
  }
  ChildProcess zoo({ZOO_BINARY}, {xvfb->envEntry(), "WAYLAND_DISPLAY="});
  ASSERT_TRUE(zoo.waitForOutput(row.shownWhileRunning, 15s))
      << zoo.stdoutText() << zoo.stderrText();
  // A few cycles more: a board of unrecognised tiles is never played.
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(zoo.running()) << zoo.stderrText();
  EXPECT_EQ(zoo.stdoutText().find("move("), std::string::npos) << zoo.stdoutText();

  xvfb.reset();
  auto status = zoo.waitFor(10s);
  ASSERT_TRUE(status.has_value()) << "zoo kept running without its X server";
  EXPECT_EQ(exitCode(*status), 1);
  EXPECT_NE(zoo.stderrText().find("lost the connection to the X display"), std::string::npos)
      << zoo.stderrText();
  EXPECT_EQ(zoo.stderrText().find("Sanitizer"), std::string::npos) << zoo.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Screens, ZooOnHostileScreen,
                         ::testing::Values(ScreenRow{"Blank", false,
                                                     "zoo keeper not found, scanning again"},
                                           ScreenRow{"SignatureEverywhere", true, "not ready"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zoo
