// Which of Qt's platforms the program runs on, chosen once, before QApplication exists:
// the one the user names (QT_QPA_PLATFORM or -platform); else xcb wherever an X display opens,
// a plain X server or a Wayland desktop's Xwayland, since always-on-top, the window's position
// and the owned windows behave there; else wayland where only a Wayland display answers.
#pragma once

#include <string>

namespace lumora {

struct DisplayChoice {
  bool ok = false;
  std::string error;  // when not ok: why no window can be shown
};

// Sets QT_QPA_PLATFORM for QApplication unless the user named a platform. Qt ends the process
// when its platform cannot start, so a named xcb or wayland platform is checked here too.
DisplayChoice chooseDisplayPlatform(int argc, char** argv);

}  // namespace lumora
