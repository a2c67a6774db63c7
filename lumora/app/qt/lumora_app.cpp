#include "lumora/app/qt/lumora_app.h"
#include "lumora/app/qt/caption_width.h"

#include <QApplication>
#include <QMessageBox>
#include <thread>

#include "lumora/app/qt/lumora_dlg.h"
#include "lumora/app/qt/qt_viewer_host.h"
#include "lumora/app/qt/resources.h"
#include "lumora/app/qt/send_file.h"
#include "lumora/core/receive_thread.h"

namespace lumora {

namespace {
class NoCodec : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t>,
                                       std::span<const std::uint8_t>) override {
    return nullptr;
  }
};
}  // namespace

CLumoraApp::CLumoraApp(AppServices services) : services_(std::move(services)) {}

CLumoraApp::~CLumoraApp() = default;

bool CLumoraApp::InitInstance() {
  const PlatformSet& platform = services_.platform;
  if (!platform.startSockets || !platform.startSockets()) {
    QMessageBox box(QMessageBox::Warning, services_.caption,
                    QString::fromUtf8(kIdsSocketsInitFailed), QMessageBox::Ok);
    fitCaption(box);
    box.exec();
    return false;
  }

  std::unique_ptr<Codec> codec = platform.makeCodec ? platform.makeCodec() : nullptr;
  if (!codec) codec = std::make_unique<NoCodec>();
  std::unique_ptr<TraceSink> trace = platform.makeTraceSink(services_.traceEnabled);
  std::unique_ptr<SnapshotFileWriter> snapshotFolder = platform.makeSnapshotFolder();
  std::unique_ptr<Network> network = platform.makeNetwork();
  std::unique_ptr<QtViewerHost> host;
  std::thread receiveThread;

  CLumoraDlg dlg(snapshotRequested, [&](CLumoraDlg& window) {
    host = std::make_unique<QtViewerHost>(window, services_.caption);
    host_ = host.get();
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
    });
  });
  dlg.runFileTransfer = [this](CLumoraDlg& window) {
    RunFileTransfer(window, {services_.caption,
                             services_.commandLineText,
                             services_.filePort,
                             services_.platform.makeOutboundNetwork,
                             services_.platform.makeFileSource,
                             {}});
  };
  dialog_ = &dlg;
  network_ = network.get();
  dlg.DoModal();

  // The window is closed: nothing may wait for it any more, and the video connection is
  // cut so that the receive thread ends now, whatever it was doing.
  if (host) host->shutDown();
  network->cancel();
  if (receiveThread.joinable()) receiveThread.join();
  dialog_ = nullptr;
  host_ = nullptr;
  network_ = nullptr;
  return false;
}

void CLumoraApp::requestClose() {
  if (!dialog_) {
    // Before the main window exists only the start-up failure's message can be open.
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
    return;
  }
  abortFileTransfer();
  if (host_) host_->shutDown();
  dialog_->reject();
}

}  // namespace lumora
