/*
 * Wires the viewer session to the main window and runs that window modally. InitInstance builds
 * the session with a shutdown callback that aborts any file transfer and shuts the host down. It
 * gives the window callbacks that pass the reconnect and recording switches on to the session, and
 * one that starts the session once the window is initialised. The session is stopped both when the
 * window closes and after the window's loop returns.
 */
#include "lumora/app/win32/lumora_app.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "lumora/app/win32/lumora_dlg.h"
#include "lumora/app/win32/resource.h"
#include "lumora/app/win32/send_file.h"
#include "lumora/app/win32/string_table.h"
#include "lumora/app/win32/win32_viewer_host.h"
#include "lumora/core/viewer_session.h"

namespace lumora {

CLumoraApp::CLumoraApp(AppServices services) : services_(std::move(services)) {}

bool CLumoraApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  const PlatformSet& platform = services_.platform;
  // A missing startSockets counts as a failure, and then nothing else is started.
  if (!platform.startSockets || !platform.startSockets()) {
    MessageBoxW(nullptr, loadString(IDP_SOCKETS_INIT_FAILED).c_str(), services_.caption.c_str(),
                MB_OK | MB_ICONWARNING);
    return false;
  }

  // Declared before the session and the window, so it is destroyed after both; the lambdas below
  // fill it and read it by reference.
  std::unique_ptr<Win32ViewerHost> host;
  ViewerSessionSettings settings{services_.commandLineText, services_.port, services_.traceEnabled,
                                 [&] {
                                   abortFileTransfer();
                                   if (host) host->shutDown();
                                 }};
  settings.reconnect = services_.reconnect;
  ViewerSession session(platform, std::move(settings));
  // The window's snapshot button and the double click on the video set this flag, which belongs to
  // the session.
  CLumoraDlg dlg(session.snapshotRequested());
  dlg.reconnectAtStart = services_.reconnect;
  dlg.onReconnectChanged = [&](bool on) { session.setReconnect(on); };
  dlg.onRecordingChanged = [&](bool on) { session.setRecording(on); };
  dlg.startReceiveThread = [&](CLumoraDlg& window) {
    host = std::make_unique<Win32ViewerHost>(window, services_.caption);
    session.start(*host, window.streamStats());
  };
  dlg.runFileTransfer = [this](CLumoraDlg& window) {
    RunFileTransfer(window.hwnd(),
                    {services_.caption, services_.commandLineText, services_.filePort,
                     services_.platform.makeOutboundNetwork, services_.platform.makeFileSource});
  };
  // The window is closing: the session ends before the boxes over the window are closed.
  dlg.onClosing = [&] { session.stop(); };
  dlg.DoModal();
  // A window ended without its close (the program was told to quit) ends the session here.
  session.stop();
  return false;
}

}  // namespace lumora
