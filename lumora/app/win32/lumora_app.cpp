#include "lumora/app/win32/lumora_app.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "lumora/app/win32/lumora_dlg.h"
#include "lumora/app/win32/resource.h"
#include "lumora/app/win32/send_file.h"
#include "lumora/app/win32/string_table.h"
#include "lumora/app/win32/win32_viewer_host.h"
#include "lumora/core/receive_thread.h"

namespace lumora {

namespace {
// How long a closing program waits for the receive thread once its connection is cut; only a
// codec that never returns holds it that long.
constexpr auto kReceiveThreadGrace = std::chrono::seconds(5);

class NoCodec : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t>,
                                       std::span<const std::uint8_t>) override {
    return nullptr;
  }
};
}  // namespace

CLumoraApp::CLumoraApp(AppServices services) : services_(std::move(services)) {}

bool CLumoraApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  const PlatformSet& platform = services_.platform;
  if (!platform.startSockets || !platform.startSockets()) {
    MessageBoxW(nullptr, loadString(IDP_SOCKETS_INIT_FAILED).c_str(), services_.caption.c_str(),
                MB_OK | MB_ICONWARNING);
    return false;
  }

  std::unique_ptr<Codec> codec = platform.makeCodec ? platform.makeCodec() : nullptr;
  if (!codec) codec = std::make_unique<NoCodec>();
  std::unique_ptr<TraceSink> trace = platform.makeTraceSink(services_.traceEnabled);
  std::unique_ptr<SnapshotFileWriter> snapshotFolder = platform.makeSnapshotFolder();
  std::unique_ptr<Network> network = platform.makeNetwork();
  std::unique_ptr<Win32ViewerHost> host;
  std::thread receiveThread;
  std::promise<void> receiveEnded;
  std::future<void> receiveEndedSoon = receiveEnded.get_future();

  CLumoraDlg dlg(snapshotRequested);
  dlg.startReceiveThread = [&](CLumoraDlg& window) {
    host = std::make_unique<Win32ViewerHost>(window, services_.caption);
    receiveThread = std::thread([&] {
      TimedCodec timedCodec(*codec, window.streamStats());
      ReceiveEnvironment env{services_.commandLineText,
                             services_.port,
                             *network,
                             *host,
                             *trace,
                             timedCodec,
                             *snapshotFolder,
                             snapshotRequested,
                             &window.streamStats()};
      ReceiveThreadProc(env);
      receiveEnded.set_value();
    });
  };
  dlg.runFileTransfer = [this](CLumoraDlg& window) {
    RunFileTransfer(window.hwnd(),
                    {services_.caption, services_.commandLineText, services_.filePort,
                     services_.platform.makeOutboundNetwork, services_.platform.makeFileSource});
  };
  // The window is closing: nothing may wait for it any more, and the video connection is cut
  // so that the receive thread ends now, whatever it was doing.
  dlg.onClosing = [&] {
    abortFileTransfer();
    if (host) host->shutDown();
    network->cancel();
  };
  dlg.DoModal();
  dlg.onClosing();

  if (receiveThread.joinable()) {
    if (receiveEndedSoon.wait_for(kReceiveThreadGrace) != std::future_status::ready) {
      // Stuck inside a codec: the process ends without it, as the program has closed.
      ExitProcess(0);
    }
    receiveThread.join();
  }
  return false;
}

}  // namespace lumora
