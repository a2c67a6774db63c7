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

#include "lumora/core/codec.h"

namespace lumora {

class CLumoraDlg;
class QtViewerHost;
class TcpNetwork;

struct AppServices {
  std::string commandLineText;
  QString caption;                     // the program file's name, for message boxes
  std::function<bool()> startSockets;  // false: the socket support cannot be started
  bool traceEnabled = false;
  std::uint16_t port = 9046;
  std::uint16_t filePort = 8850;
  std::function<std::unique_ptr<Codec>()> makeCodec;  // null: frames find no codec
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
  TcpNetwork* network_ = nullptr;
};

}  // namespace lumora
