// zoo, the real binary, started in a Wayland session (a headless GNOME session of the test's
// own): what the user's answer to the portal's sharing dialog does, and what zoo says without a
// portal. The dialog is answered on the screen as a person would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <regex>

#include "child_process.h"
#include "gnome_session.h"
#include "mutter_desktop.h"
#include "portal_dialog.h"

namespace zoo {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::DialogAnswer;
using testsupport::GnomeSession;
using testsupport::MutterDesktop;

const std::string kFatal = "Fatal Error: MFC initialization failed\n";

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The portal's RemoteDesktop version, as a client on the session's bus reads it.
int remoteDesktopVersion(const GnomeSession& session) {
  ChildProcess call(
      {"/usr/bin/gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
       "--object-path", "/org/freedesktop/portal/desktop", "--method",
       "org.freedesktop.DBus.Properties.Get", "org.freedesktop.portal.RemoteDesktop", "version"},
      session.env());
  if (!call.waitFor(10s)) return -1;
  std::smatch m;
  std::string out = call.stdoutText();
  return std::regex_search(out, m, std::regex("uint32 ([0-9]+)")) ? std::stoi(m[1]) : -1;
}

struct Case {
  const char* name;
  DialogAnswer answer;
  const char* reason;  // part of the message on standard error
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ZooOnGnomeRefused : public ::testing::TestWithParam<Case> {};

TEST_P(ZooOnGnomeRefused, GivesTheFatalMessageAndStatusOne) {
  GnomeSession session({.portal = true});
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  MutterDesktop desktop(session.busAddress(), session.runtimeDir() + "/pipewire-0");
  ASSERT_TRUE(desktop.ok()) << desktop.error();

  ChildProcess bot({ZOO_BINARY}, session.env());
  std::string error;
  ASSERT_TRUE(testsupport::answerPortalDialog(desktop, GetParam().answer, 20s, error))
      << error << "\n"
      << bot.stderrText();
  auto status = bot.waitFor(10s);
  ASSERT_TRUE(status.has_value()) << "zoo did not end";
  EXPECT_EQ(testsupport::exitCode(*status), 1);
  EXPECT_EQ(bot.stdoutText(), kFatal);
  EXPECT_NE(bot.stderrText().find(GetParam().reason), std::string::npos) << bot.stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ZooOnGnomeRefused,
    ::testing::Values(Case{"Cancel", DialogAnswer::kCancel, "the user refused to share the screen"},
                      Case{"ShareWithoutRemoteInteraction", DialogAnswer::kShareScreenOnly,
                           "without allowing the pointer"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ZooOnGnome, WithoutADesktopPortalItGivesTheFatalMessageAndSaysWhy) {
  GnomeSession session({.pipewire = true});
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  ChildProcess bot({ZOO_BINARY}, session.env());
  auto status = bot.waitFor(20s);
  ASSERT_TRUE(status.has_value()) << "zoo did not end";
  EXPECT_EQ(testsupport::exitCode(*status), 1);
  EXPECT_EQ(bot.stdoutText(), kFatal);
  EXPECT_NE(bot.stderrText().find("zoo: no desktop portal"), std::string::npos) << bot.stderrText();
}

// The board of the move finder's worked example, rows from the top: a move every cycle.
const char* kWorkedExample = "4652654762312154712747212612714724732562131653147726122776521635";

TEST(ZooOnGnome, ThePointerThrownIntoACornerStopsTheBotWithStatusThree) {
  GnomeSession session({.portal = true});
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  MutterDesktop desktop(session.busAddress(), session.runtimeDir() + "/pipewire-0");
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  ChildProcess window({ZOO_BOARD_WINDOW, "123", "77", kWorkedExample}, session.env());
  ASSERT_TRUE(window.waitForOutput("ready\n", 10s)) << window.stderrText();

  ChildProcess bot({ZOO_BINARY}, session.env());
  std::string error;
  ASSERT_TRUE(testsupport::answerPortalDialog(desktop, DialogAnswer::kShare, 20s, error))
      << error << "\n"
      << bot.stderrText();
  ASSERT_TRUE(bot.waitForOutput("type:5 move(4,2) to down\n", 15s))
      << bot.stdoutText() << bot.stderrText();
  // A person throws the mouse into the top-right corner and holds it there against zoo's moves.
  std::optional<int> status;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !status && std::chrono::steady_clock::now() < deadline;) {
    desktop.movePointer(1023, 0);
    status = bot.waitFor(50ms);
  }
  ASSERT_TRUE(status.has_value()) << "zoo did not stop";
  EXPECT_EQ(testsupport::exitCode(*status), 3);
  EXPECT_NE(bot.stdoutText().find("stopped: the pointer is in a corner of the screen (1023,0)"),
            std::string::npos)
      << bot.stdoutText();
}

// A Wayland session whose bus cannot be reached: zoo says so and starts no bus of its own.
TEST(ZooOnWayland, WithoutASessionBusItGivesTheFatalMessageAndSaysWhy) {
  const std::vector<std::string> cases[] = {
      {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=/nonexistent"},
      {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
  };
  const char* reasons[] = {"zoo: no session bus for the desktop portal",
                           "zoo: cannot connect to the session bus"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::string> env = cases[i];
    env.push_back("WAYLAND_DISPLAY=wayland-test");
    env.push_back("DISPLAY=:7999");
    ChildProcess bot({ZOO_BINARY}, env);
    auto status = bot.waitFor(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(testsupport::exitCode(*status), 1);
    EXPECT_EQ(bot.stdoutText(), kFatal);
    EXPECT_NE(bot.stderrText().find(reasons[i]), std::string::npos) << bot.stderrText();
  }
}

// A second start after the user has shared: with a portal that remembers, no dialog and no
// question; with one that cannot (RemoteDesktop version 1, Debian 12's), the dialog again, and
// zoo keeps no token file.
TEST(ZooOnGnome, ASecondStartAsksAgainOnlyWhereThePortalCannotRemember) {
  GnomeSession session({.portal = true});
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  MutterDesktop desktop(session.busAddress(), session.runtimeDir() + "/pipewire-0");
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  const int version = remoteDesktopVersion(session);
  ASSERT_GE(version, 1);
  const std::string tokenFile = session.runtimeDir() + "/home/.local/state/zoo/portal-token";

  {
    ChildProcess bot({ZOO_BINARY}, session.env());
    std::string error;
    ASSERT_TRUE(testsupport::answerPortalDialog(desktop, DialogAnswer::kShare, 20s, error))
        << error << "\n"
        << bot.stderrText();
    // No board on the screen: zoo searches, which shows that it has the screen.
    ASSERT_TRUE(bot.waitForOutput("zoo keeper not found, scanning again\n", 10s))
        << bot.stdoutText() << bot.stderrText();
    bot.signal(SIGTERM);
    ASSERT_TRUE(bot.waitFor(5s).has_value());
    EXPECT_EQ(bot.stderrText(), "");
  }

  ChildProcess again({ZOO_BINARY}, session.env());
  if (version >= 2) {
    EXPECT_TRUE(exists(tokenFile)) << "the portal's answer was not kept";
    EXPECT_TRUE(again.waitForOutput("zoo keeper not found, scanning again\n", 10s))
        << again.stdoutText() << again.stderrText();
    EXPECT_FALSE(testsupport::findPortalDialog(desktop.frame()).has_value());
  } else {
    EXPECT_FALSE(exists(tokenFile)) << "zoo wrote a token this portal cannot use";
    auto dialog = testsupport::waitForPortalDialog(desktop, 20s);
    EXPECT_TRUE(dialog.has_value()) << "no dialog on the second start";
    EXPECT_EQ(again.stdoutText(), "") << "zoo went on without an answer";
    std::string error;
    ASSERT_TRUE(testsupport::answerPortalDialog(desktop, DialogAnswer::kCancel, 20s, error))
        << error;
    auto status = again.waitFor(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(testsupport::exitCode(*status), 1);
  }
}

}  // namespace
}  // namespace zoo
