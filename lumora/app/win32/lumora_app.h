// The application object: starts the common controls and the socket support, then runs the main
// window and, from its initialisation, the viewer session; ends when the main window closes, the
// session with it.
// Threading: the user-interface thread; the session's receive thread reaches the window only
// through its Win32ViewerHost.
#pragma once

#include <cstdint>
#include <string>

#include "lumora/core/file_transfer.h"
#include "lumora/core/platform_set.h"
#include "lumora/core/receive_thread.h"

namespace lumora {

struct AppServices {
  std::string commandLineText;
  std::wstring caption;  // the program file's name, for message boxes
  PlatformSet platform;  // startSockets null or false: the socket support cannot be started
  bool traceEnabled = false;
  bool reconnect = false;  // reconnecting on at start
  std::uint16_t port = kVideoPort;
  std::uint16_t filePort = kFileTransferPort;
};

class CLumoraApp {
 public:
  explicit CLumoraApp(AppServices services);

  // Runs the program; always false, as the program ends when this returns.
  bool InitInstance();

 private:
  AppServices services_;
};

}  // namespace lumora
