// The headless GNOME session itself: X clients get through Xwayland with the session's
// environment, the Wayland socket and the portal answer, and every piece is gone afterwards.
#include "gnome_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "child_process.h"
#include "net_wm.h"

namespace testsupport {
namespace {

// Signal 0 delivers nothing; kill returns 0 only while a process with that pid exists and may be
// signalled.
bool alive(int pid) {
  return kill(pid, 0) == 0;
}

// Collects every "(pid N)" in the session's logs in order of appearance, keeping duplicates, so a
// piece logged twice counts twice in the size check.
std::vector<int> piecePids(const GnomeSession& session) {
  std::vector<int> pids;
  const std::regex pidPattern("\\(pid ([0-9]+)\\)");
  const std::string logs = session.logs();
  for (std::sregex_iterator it(logs.begin(), logs.end(), pidPattern), end; it != end; ++it)
    pids.push_back(std::stoi((*it)[1]));
  return pids;
}

TEST(GnomeSession, AnXClientConnectsThroughXwaylandAndMutterManagesIt) {
  GnomeSession session;
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  // A running session has a non-empty X display name; xdpyinfo then confirms the 1024x768 screen
  // through the session's environment.
  EXPECT_NE(session.display(), "");
  ChildProcess info({"/usr/bin/xdpyinfo"}, session.env());
  auto status = info.waitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exitCode(*status), 0) << info.stderrText();
  EXPECT_NE(info.stdoutText().find("dimensions:    1024x768 pixels"), std::string::npos)
      << info.stdoutText();
  NetWm wm(session.display());
  ASSERT_TRUE(wm.ok());
  EXPECT_TRUE(wm.windowManagerRunning());
}

TEST(GnomeSession, AWaylandOnlyClientSeesNoXDisplay) {
  GnomeSession session;
  ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
  // The brackets make an empty or unset DISPLAY and XAUTHORITY show as "[]", which the expected
  // text requires.
  ChildProcess shell({"/bin/sh", "-c", "echo \"[$DISPLAY][$XAUTHORITY][$WAYLAND_DISPLAY]\""},
                     session.waylandOnlyEnv());
  ASSERT_TRUE(shell.waitFor(std::chrono::seconds(10)).has_value());
  EXPECT_EQ(shell.stdoutText(), "[][][" + session.waylandDisplay() + "]\n");
}

TEST(GnomeSession, ThePortalAndPipeWireComeUpAndEveryPieceEndsWithTheSession) {
  std::vector<int> pids;
  std::string runtimeDir;
  {
    GnomeSession session({.portal = true});
    ASSERT_TRUE(session.ok()) << session.reason() << "\n" << session.logs();
    EXPECT_TRUE(std::filesystem::exists(session.runtimeDir() + "/pipewire-0"));
    // Pids and the runtime directory are copied out so the checks after the session's destructor
    // can still use them.
    pids = piecePids(session);
    runtimeDir = session.runtimeDir();
    // dbus-daemon, pipewire, wireplumber, mutter, the permission store, the backend, the portal
    EXPECT_EQ(pids.size(), 7u) << session.logs();
    for (int pid : pids) EXPECT_TRUE(alive(pid)) << pid;
  }
  // Past the scope the session is destroyed: each collected pid must be gone and its runtime
  // directory removed.
  for (int pid : pids) EXPECT_FALSE(alive(pid)) << pid;
  EXPECT_FALSE(std::filesystem::exists(runtimeDir));
}

}  // namespace
}  // namespace testsupport
