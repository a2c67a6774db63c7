// The application object: starts the socket support, runs the main window and, from its
// initialisation, the receive thread; ends when the main window closes.
// Threading: the user-interface thread; the receive thread it starts reaches the window only
// through its QtViewerHost.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "lumora/core/file_transfer.h"
#include "lumora/core/platform_set.h"
#include "lumora/core/receive_thread.h"

namespace lumora {

class CLumoraDlg;
class QtViewerHost;

struct AppServices {
  std::string commandLineText;
  QString caption;       // the program file's name, for message boxes
  PlatformSet platform;  // startSockets null or false: the socket support cannot be started
  bool traceEnabled = false;
  std::uint16_t port = kVideoPort;
  std::uint16_t filePort = kFileTransferPort;
};

class CLumoraApp {
 public:
  explicit CLumoraApp(AppServices services);
  ~CLumoraApp();

  // Runs the program; always false, as the program ends when this returns.
  bool InitInstance();
  // Closes the main window from outside (a signal): any message box first.
  void requestClose();
  // The main window while InitInstance runs it; null otherwise.
  CLumoraDlg* mainWindow() const { return dialog_; }

  std::atomic<bool> snapshotRequested{false};

 private:
  AppServices services_;
  // Set while InitInstance runs the main window.
  CLumoraDlg* dialog_ = nullptr;
  QtViewerHost* host_ = nullptr;
  Network* network_ = nullptr;
};

}  // namespace lumora
