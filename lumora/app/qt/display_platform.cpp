#include "lumora/app/qt/x_display_probe.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace lumora {

bool displayReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0) return true;
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace lumora
