/*
 * Starts the sockets, then runs the viewer session and the main window together: the window's
 * initialisation creates the QtViewerHost and starts the session, and its menu switches and send
 * button reach the session and the file transfer. requestClose ends whichever window is open at
 * the time.
 */
#include "lumora/app/qt/lumora_app.h"
#include "lumora/app/qt/caption_width.h"

#include <QApplication>
#include <QMessageBox>

#include "lumora/app/qt/lumora_dlg.h"
#include "lumora/app/qt/qt_viewer_host.h"
#include "lumora/app/qt/resources.h"
#include "lumora/app/qt/send_file.h"
#include "lumora/core/viewer_session.h"

namespace lumora {

CLumoraApp::CLumoraApp(AppServices services) : services_(std::move(services)) {}

CLumoraApp::~CLumoraApp() = default;

bool CLumoraApp::InitInstance() {
  const PlatformSet& platform = services_.platform;
  // A missing startSockets counts as failing; the warning then ends the program before any window
  // or session exists.
  if (!platform.startSockets || !platform.startSockets()) {
    QMessageBox box(QMessageBox::Warning, services_.caption,
                    QString::fromUtf8(kIdsSocketsInitFailed), QMessageBox::Ok);
    fitCaption(box);
    box.exec();
    return false;
  }

  // Declared before the session so that it is destroyed after it. The session's stop callback
  // reaches it by reference and checks it for null, because the host exists only once the window
  // has initialised.
  std::unique_ptr<QtViewerHost> host;
  ViewerSessionSettings settings{services_.commandLineText, services_.port, services_.traceEnabled,
                                 [&] {
                                   abortFileTransfer();
                                   if (host) host->shutDown();
                                 }};
  settings.reconnect = services_.reconnect;
  ViewerSession session(platform, std::move(settings));
  CLumoraDlg dlg(session.snapshotRequested(), [&](CLumoraDlg& window) {
    host = std::make_unique<QtViewerHost>(window, services_.caption);
    session.start(*host, window.streamStats());
  });
  dlg.runFileTransfer = [this](CLumoraDlg& window) {
    RunFileTransfer(window, {services_.caption,
                             services_.commandLineText,
                             services_.filePort,
                             services_.platform.makeOutboundNetwork,
                             services_.platform.makeFileSource,
                             {}});
  };
  dlg.reconnectAtStart = services_.reconnect;
  dlg.onReconnectChanged = [&](bool on) { session.setReconnect(on); };
  dlg.onRecordingChanged = [&](bool on) { session.setRecording(on); };
  // However the window ends (its close box, Escape, a stop signal), the session ends with it.
  QObject::connect(&dlg, &QDialog::finished, [&] { session.stop(); });
  dialog_ = &dlg;
  dlg.DoModal();
  session.stop();
  // Clearing dialog_ before the dialog is destroyed keeps a late requestClose from touching it.
  dialog_ = nullptr;
  return false;
}

void CLumoraApp::requestClose() {
  if (!dialog_) {
    // Before the main window exists only the start-up failure's message can be open.
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
    return;
  }
  // reject emits finished, which quits DoModal's loop and stops the session through the connection
  // made in InitInstance.
  dialog_->reject();
}

}  // namespace lumora
