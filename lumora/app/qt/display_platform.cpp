#include "lumora/app/qt/display_platform.h"

// Qt before Xlib, whose macros (Status, Bool) break Qt's headers.
#include <QLibraryInfo>

#include <X11/Xlib.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace lumora {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The value of Qt's option -NAME (or --NAME) among the arguments; empty when not given.
std::string qtOption(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') continue;
    arg += arg[1] == '-' ? 2 : 1;
    if (std::strcmp(arg, name) == 0) return argv[i + 1];
  }
  return {};
}

// The platform named by -platform among the arguments, else QT_QPA_PLATFORM.
std::string namedPlatform(int argc, char** argv) {
  const std::string option = qtOption(argc, argv, "platform");
  return option.empty() ? environment("QT_QPA_PLATFORM") : option;
}

// The X display xcb would open: Qt's -display option, else DISPLAY.
std::string xDisplayName(int argc, char** argv) {
  const std::string option = qtOption(argc, argv, "display");
  return option.empty() ? environment("DISPLAY") : option;
}

bool xDisplayOpens(const std::string& name) {
  ::Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

// The socket a Wayland client connects to: WAYLAND_DISPLAY, a path of its own or a name in
// XDG_RUNTIME_DIR. Only a set WAYLAND_DISPLAY (or a socket handed over in WAYLAND_SOCKET) counts
// as a Wayland session.
bool waylandDisplayAnswers() {
  if (!environment("WAYLAND_SOCKET").empty()) return true;
  const std::string name = environment("WAYLAND_DISPLAY");
  if (name.empty()) return false;
  std::string path = name;
  if (name[0] != '/') {
    const std::string runtimeDir = environment("XDG_RUNTIME_DIR");
    if (runtimeDir.empty()) return false;
    path = runtimeDir + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  path.copy(address.sun_path, path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return answers;
}

// qt6-wayland is a recommendation of the package, not a dependency: it may be missing.
bool waylandPluginInstalled() {
  const std::filesystem::path platforms =
      std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
      "platforms";
  std::error_code ec;
  return std::filesystem::exists(platforms / "libqwayland-generic.so", ec);
}

std::string xError(const std::string& name) {
  return "cannot open the X display \"" + name + "\"";
}

std::string waylandError() {
  const std::string name = environment("WAYLAND_DISPLAY");
  return name.empty() ? std::string("no Wayland display (WAYLAND_DISPLAY is not set)")
                      : "cannot connect to the Wayland display \"" + name + "\"";
}

const char* kNoWaylandPlugin =
    "Qt's Wayland platform is not installed (the qt6-wayland package); without an X display "
    "it is needed";

}  // namespace

DisplayChoice chooseDisplayPlatform(int argc, char** argv) {
  const std::string named = namedPlatform(argc, argv);
  const std::string xDisplay = xDisplayName(argc, argv);
  if (!named.empty()) {
    // The user's choice stands; a list ("wayland;xcb") or another platform is Qt's to try.
    const std::string plugin = named.substr(0, named.find(':'));
    if (plugin == "xcb" && !xDisplayOpens(xDisplay)) return {false, xError(xDisplay)};
    if (plugin.rfind("wayland", 0) == 0 && !waylandDisplayAnswers()) return {false, waylandError()};
    return {true, {}};
  }
  if (xDisplayOpens(xDisplay)) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return {true, {}};
  }
  if (waylandDisplayAnswers()) {
    if (!waylandPluginInstalled()) return {false, kNoWaylandPlugin};
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    return {true, {}};
  }
  return {false, xError(xDisplay) + ", and " + waylandError()};
}

}  // namespace lumora
