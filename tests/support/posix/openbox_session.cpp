/*
 * Starts openbox for one test with an rc.xml generated into a fresh temporary directory, which
 * also serves as HOME and as XDG config and cache directory. A second X connection then polls the
 * root window until openbox announces itself; only then is ready_ set. The destructor ends the
 * process before deleting the directory.
 */
#include "openbox_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "net_wm.h"

namespace testsupport {
namespace {

// Both the active and inactive title fonts get the same settings: with titleFontSize 14 each
// carries <size>14</size>, and 0 leaves the element out, so the theme's size holds.
std::string configText(const OpenboxSession::Options& options) {
  // Titles in the programs' own typeface, which keeps Traditional Chinese legible in bold.
  const std::string size =
      options.titleFontSize > 0 ? "<size>" + std::to_string(options.titleFontSize) + "</size>" : "";
  std::string fonts;
  for (const char* place : {"ActiveWindow", "InactiveWindow"})
    fonts += std::string("    <font place=\"") + place + "\"><name>" + kTitleFontFamily +
             "</name>" + size + "<weight>Bold</weight></font>\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
         "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
         "  <placement><policy>Smart</policy></placement>\n"
         "  <theme>\n    <name>Clearlooks</name>\n    <titleLayout>NLIMC</titleLayout>\n" +
         fonts +
         "  </theme>\n"
         "  <desktops><number>1</number></desktops>\n"
         "</openbox_config>\n";
}

}  // namespace

OpenboxSession::OpenboxSession(const std::string& displayName, Options options) {
  char pattern[] = "/tmp/openbox-test-XXXXXX";
  // If no directory can be made, nothing starts and ok() stays false.
  if (!mkdtemp(pattern)) return;
  configDir_ = pattern;
  const std::string rc = configDir_ + "/rc.xml";
  std::ofstream(rc) << configText(options);
  // A private home, so no user's or earlier run's settings and autostart are read.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/openbox", "--sm-disable", "--config-file", rc},
      std::vector<std::string>{"DISPLAY=" + displayName, "HOME=" + configDir_,
                               "XDG_CONFIG_HOME=" + configDir_, "XDG_CACHE_HOME=" + configDir_},
      configDir_);
  // An X connection only for watching the root window; if it can't open, ready_ stays false while
  // openbox runs until destruction.
  NetWm wm(displayName);
  if (!wm.ok()) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Gives up after 15 s, or as soon as openbox exits, checking every 20 ms.
  while (std::chrono::steady_clock::now() < deadline && process_->running()) {
    if (wm.windowManagerRunning()) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

OpenboxSession::~OpenboxSession() {
  // Reset first, so openbox is ended before its configuration and home directory are removed.
  process_.reset();
  std::error_code ec;
  // The error_code overload reports removal failures in `ec` instead of throwing, and they are
  // ignored.
  if (!configDir_.empty()) std::filesystem::remove_all(configDir_, ec);
}

std::string OpenboxSession::stderrText() const {
  // Empty when no process was started.
  return process_ ? process_->stderrText() : std::string();
}

}  // namespace testsupport
